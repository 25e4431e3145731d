// Console messages and keyboard: every message in the user's language, the
// usage screen, and single key presses.
#ifndef DORVEX_CONSOLE_H
#define DORVEX_CONSOLE_H

#include <cstdio>

#include "generated/version.h"

// The banner and the usage header show the same version and date in every
// release: scripts and users know dorvex's output byte for byte. The
// release itself is VERSION_TEXT, which the companions' --version shows.
#define BANNER_VERSION_TEXT "1.13"
#define BUILD_DATE_TEXT "27.07.13"

enum { KEY_ESC = 27 };

// Print the German text with -g, else the English one, unchanged. A text
// that leaves its line open ("Loading tape file", a question) is flushed at
// once: what comes next (a load, a wait, a save) can take long, and the
// user, or the log of a killed run, should see how far the program got.
void print_msg(const char *german, const char *english);

// Open a file, or print the message pair and return null.
FILE *open_or_say(const char *path, const char *mode, const char *german, const char *english);

// Read one waiting key press into *key and return 1; return 0 at once if none.
int poll_key(char *key);

// Wait for one key press: output is flushed first, and once the input has
// ended for good the wait ends at once as if ESC had been pressed.
void wait_key(char *key);

void print_usage(void);

#endif
