// The execution loop: runs the loaded machine from state 0 on the leftmost
// cell until a termination code or ESC, and prints how it ended. The loop
// itself is a template (loop.h) that other programs specialise, with a
// step counter, a step limit and a hook every so many steps.
//
// A step finds its rule through the run's index (index.h), not through
// rule_lookup: the index is built from rule_list before the run, and the
// entry it gives for a state and a symbol is the rule that rule_find would
// find first in the list, so the run is the same (the index tests compare
// the two over generated rule lists).
#ifndef DORVEX_MACHINE_H
#define DORVEX_MACHINE_H

#include <cstdint>

#include "rules/rules.h"

// How a run ended.
enum RunEnd {
    END_NONE = 0,
    END_FINAL,         // a rule led into -1
    END_EMPTY_SET,     // no rule, or a rule into -2
    END_TAPE_LIMIT,    // -3, or a linear bounded head left the tape
    END_OUT_OF_MEMORY, // -4, or a cell could not be had
    END_MANUAL,        // ESC
    END_STEP_LIMIT,    // max_steps steps are done
    END_STOPPED,       // the hook said so
};

// The state code a run's end leaves in current.state, by RunEnd; 0 for the
// ends that leave the state of the coming step (none, ESC, a step limit, a
// stop). Kept in the enum's order.
static const int32_t MACHINE_END_CODES[] = {
    0, STATE_FINAL, STATE_EMPTY_SET, STATE_TAPE_LIMIT, STATE_OUT_OF_MEMORY, 0, 0, 0,
};
static_assert(sizeof MACHINE_END_CODES / sizeof MACHINE_END_CODES[0] == END_STOPPED + 1,
              "one code for every RunEnd");

// 1 for the ends that leave a termination code in current.state.
static inline int machine_end_is_code(int end) {
    return end >= END_FINAL && end <= END_OUT_OF_MEMORY;
}

static inline int32_t machine_end_code(int end) { return MACHINE_END_CODES[end]; }

// The end that a rule into the termination code leads to.
static inline int machine_code_end(int32_t code) {
    int end = END_FINAL;
    while (end < END_OUT_OF_MEMORY && MACHINE_END_CODES[end] != code) end++;
    return end;
}

// What a run counts, in the copies of the loop that count.
struct RunStats {
    uint64_t steps;     // steps that applied a rule (wrote a symbol)
    uint64_t max_steps; // with a step limit: the run ends before step max_steps + 1
    int64_t head;       // the cell under the head; cell 0 is the tape file's first
    int64_t leftmost;   // cells added on the left are -1, -2, ...
    int64_t rightmost;
    int32_t state;     // the next step's; after END_EMPTY_SET the one that found no rule
    char write_symbol; // the last step's written symbol and move
    char move;
};

// Start a run: the empty-tape cases, state 0, the index. Fills *st (may be
// null). Returns 0 when the run has ended already, its RunEnd in *end.
int machine_start(RunStats *st, int *end);

// The run's termination message.
void machine_print_end(int end);

#endif
