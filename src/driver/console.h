// Console messages and keyboard: every message in the user's language, the
// usage screen, and single key presses.
#ifndef DORVEX_CONSOLE_H
#define DORVEX_CONSOLE_H

#include "../platform/keyboard.h"

#define VERSION_TEXT "1.13"
#define BUILD_DATE_TEXT "27.07.13"

enum { KEY_ESC = 27 };

// Print the German text with -g, else the English one, unchanged. A text
// that leaves its line open ("Loading tape file", a question) is flushed at
// once: what comes next (a load, a wait, a save) can take long, and the
// user, or the log of a killed run, should see how far the program got.
void print_msg(const char *german, const char *english);

// Read one waiting key press into *key and return 1; return 0 at once if none.
int poll_key(char *key);

// Wait for one key press: output is flushed first, and once the input has
// ended for good the wait ends at once as if ESC had been pressed.
void wait_key(char *key);

// The run's poll of the keyboard, one call a step: the key it takes, or -1
// when none is waiting. A poll that finds no key lets the next RUN_POLL_SKIP
// calls return -1 without asking the system; the countdown lives in the
// caller's record, and nothing here takes its address, so that it stays in a
// register.
//
// A key read ahead into the keyboard's buffer is taken without a call. Keys
// other than ESC do nothing to a run but end a wait, which the run's poll
// never does: such a key is taken and the call returns -1 as if none had
// come, which keeps the step that takes it to one subtraction.
struct RunPoll {
    long skip;
};
enum { RUN_POLL_SKIP = 4096 };

// A key for the run from the system when none is buffered, or the buffered
// ESC: its code (0 to 255), or -1 when none is waiting.
int run_poll_now(void);

static inline int run_poll(RunPoll *p) {
    // Both are the common case of their run; the call is rare in either.
    if (__builtin_expect(p->skip > 0, 1)) {
        p->skip--;
        return -1;
    }
    // One subtraction in memory and its carry: none left wraps round, and
    // is put right before the call.
    if (__builtin_expect(!__builtin_sub_overflow(kbd_plain_left, (size_t)1, &kbd_plain_left), 1))
        return -1;
    kbd_plain_left = 0;
    int key = run_poll_now();
    if (key < 0) p->skip = RUN_POLL_SKIP;
    return key;
}

void print_usage(void);

#endif
