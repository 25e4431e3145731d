// Console messages: every message in the user's language, the usage screen,
// and the word to the keyboard that an ESC byte reached the terminal. The
// keyboard itself is the driver's (keys.h): whatever prints through here
// never needs it.
#ifndef DORVEX_CONSOLE_H
#define DORVEX_CONSOLE_H

#include <cstdio>

#include "generated/version.h"

// The banner and the usage header show the same version and date in every
// release: scripts and users know dorvex's output byte for byte. The
// release itself is VERSION_TEXT, which the companions' --version shows.
#define BANNER_VERSION_TEXT "1.13"
#define BUILD_DATE_TEXT "27.07.13"

// Print the German text with -g, else the English one, unchanged. A text
// that leaves its line open ("Loading tape file", a question) is flushed at
// once: what comes next (a load, a wait, a save) can take long, and the
// user, or the log of a killed run, should see how far the program got.
void print_msg(const char *german, const char *english);

// Open a file, or print the message pair and return null.
FILE *open_or_say(const char *path, const char *mode, const char *german, const char *english);

// Output that held an ESC byte has been written to standard output (a shown
// tape, a trace line). Where standard output is a terminal, the terminal may
// answer it, and the hook is told (the driver sets it to kbd_output_escape);
// written to a pipe or a file, nothing can answer and nothing happens.
extern void (*console_escape_hook)(void);
void console_escape_out(void);

void print_usage(void);

#endif
