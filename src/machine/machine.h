// The execution loop: runs the loaded machine from state 0 on the leftmost
// cell until a termination code or ESC, and prints how it ended. The loop
// itself is a template (loop.h) that other programs specialise, with a
// step counter, a step limit and a hook every so many steps.
#ifndef DORVEX_MACHINE_H
#define DORVEX_MACHINE_H

#include <cstdint>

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

void run_machine(void);

#endif
