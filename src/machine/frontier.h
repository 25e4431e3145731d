// The latest unbroken stretch of steps onto new cells: a loop that counts
// can keep it (its Opts' track_frontier), so that a head that runs off
// over a blank end for ever is found at the step it began, whoever had the
// run then.
#ifndef DORVEX_FRONTIER_H
#define DORVEX_FRONTIER_H

#include <cstdint>

struct Frontier {
    uint64_t from, last; // the stretch's first and last step
    int32_t state;       // the state and the symbol its first step started from
    char symbol;
    char move; // the way it goes, 'L' or 'R'; 0 before any
};

// Kept by the loop in its locals, here before and after a run of the loop.
extern Frontier frontier_now;

// No stretch yet: the next step onto a new cell begins one.
static inline void frontier_reset(void) {
    frontier_now.last = UINT64_MAX;
    frontier_now.move = 0;
}

#endif
