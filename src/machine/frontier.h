// The latest unbroken stretch of steps onto new cells, on each side of the
// tape: a loop that counts can keep it (its Opts' track_frontier), so that
// a head that runs off over a blank end for ever is found at the step it
// began, whoever had the run then.
#ifndef DORVEX_FRONTIER_H
#define DORVEX_FRONTIER_H

#include <cstdint>

struct Frontier {
    uint64_t from, last; // the stretch's first and last step
    int32_t state;       // the state and the symbol its first step started from
    char symbol;
};

extern Frontier frontier_of[2]; // 0 leftwards, 1 rightwards

// No stretch yet: the next step onto a new cell begins one.
static inline void frontier_reset(void) { frontier_of[0].last = frontier_of[1].last = UINT64_MAX; }

// Step steps took the head onto a new cell, moving move from state on symbol.
static inline void frontier_step(uint64_t steps, char move, int32_t state, char symbol) {
    Frontier *f = &frontier_of[move == 'R'];
    if (f->last + 1 != steps) {
        f->from = steps;
        f->state = state;
        f->symbol = symbol;
    }
    f->last = steps;
}

#endif
