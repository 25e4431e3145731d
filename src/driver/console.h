// Console messages and keyboard: every message in the user's language, the
// usage screen, and single key presses.
#ifndef DORVEX_CONSOLE_H
#define DORVEX_CONSOLE_H

#include <cstdio>

#include "../platform/keyboard.h"

#define VERSION_TEXT "1.13"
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

// The run's poll of the keyboard, one call a step: the key it takes, or -1.
// The record counts down the polls that need no system call: after a poll
// that found no key, the next RUN_POLL_SKIP; while keys other than ESC wait
// in the keyboard's buffer, one a poll, each taking its key. Such keys do
// nothing to a run, so those polls return -1 as well. The countdown lives in
// the caller's record, and nothing here takes its address, so that it stays
// in a register; run_poll_done settles the keys a run took when it ends.
struct RunPoll {
    long skip; // polls to answer without a call
    long keys; // of those, the ones that take a buffered key: all or none
};
enum { RUN_POLL_SKIP = 4096 };

struct RunPollAnswer {
    RunPoll poll;
    int key;
};

// The keys counted down are taken; then a poll of the keyboard.
RunPollAnswer run_poll_next(long taken);

static inline int run_poll(RunPoll *p) {
    if (p->skip > 0) {
        p->skip--;
        return -1;
    }
    RunPollAnswer a = run_poll_next(p->keys);
    *p = a.poll;
    return a.key;
}

void run_poll_done(RunPoll p);

void print_usage(void);

#endif
