// The run's poll of the keyboard: one call a step, cheap enough for the
// fastest loop.
#ifndef DORVEX_RUN_POLL_H
#define DORVEX_RUN_POLL_H

// Most steps need no system call. After a poll that found no key, the next
// RUN_POLL_SKIP polls answer "no key" at once. After a poll that found keys
// other than ESC waiting in the keyboard's buffer, each of the next polls
// takes one of them; such keys do nothing to a run, so these polls answer
// "no key" as well and the keys are dropped in one go later.
//
// The countdown lives in the caller's record and nothing here takes its
// address, so that the compiler can keep it in a register.
struct RunPoll {
    long skip; // polls to answer without a call
    long keys; // of those, the ones that take a buffered key: all or none
};
enum { RUN_POLL_SKIP = 4096 };

struct RunPollAnswer {
    RunPoll poll;
    int key;
};

// Drop the keys the countdown took, then poll the keyboard once.
RunPollAnswer run_poll_next(long taken);

// The key this step takes, or -1.
static inline int run_poll(RunPoll *p) {
    if (p->skip > 0) {
        p->skip--;
        return -1;
    }
    RunPollAnswer a = run_poll_next(p->keys);
    *p = a.poll;
    return a.key;
}

// At the end of a run: drop the buffered keys the run took.
void run_poll_done(RunPoll p);

#endif
