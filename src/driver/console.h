// Console messages and keyboard: every message in the user's language, the
// usage screen, and single key presses.
#ifndef DORVEX_CONSOLE_H
#define DORVEX_CONSOLE_H

#include "../platform/keyboard.h"

#define VERSION_TEXT "1.13"
#define BUILD_DATE_TEXT "27.07.13"

enum { KEY_ESC = 27 };

// Print the German text with -g, else the English one, unchanged.
void print_msg(const char *german, const char *english);

// Read one waiting key press into *key and return 1; return 0 at once if none.
int poll_key(char *key);

// Wait for one key press: output is flushed first, and once the input has
// ended for good the wait ends at once as if ESC had been pressed.
void wait_key(char *key);

// The run's poll of the keyboard, one call a step: the key, or -1 when none
// is waiting. A poll that finds no key lets the next RUN_POLL_SKIP calls
// return -1 without asking the system; the countdown lives in the caller's
// record, and nothing here takes its address, so that it stays in a register.
struct RunPoll {
    long skip;
};
enum { RUN_POLL_SKIP = 4096 };

int run_poll_now(void);

static inline int run_poll(RunPoll *p) {
    if (p->skip > 0) {
        p->skip--;
        return -1;
    }
    int key = run_poll_now();
    p->skip = key < 0 ? RUN_POLL_SKIP : 0;
    return key;
}

void print_usage(void);

#endif
