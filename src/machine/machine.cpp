// dorvex's run: the start of a run, the termination messages, and the copies
// of the loop for the two options that change a step.
#include "machine/machine.h"
#include "machine/frontier.h"

#include "driver/options.h"
#include "machine/loop.h"

Frontier frontier_now;

int machine_start(RunStats *st, int *end) {
    if (stack_empty(&tape_right)) {
        if (options.opt_linear) {
            current.state = STATE_EMPTY_SET;
            *end = END_EMPTY_SET;
            return 0;
        }
        if (!stack_push(&tape_right, BLANK_SYMBOL)) {
            current.state = STATE_OUT_OF_MEMORY;
            *end = END_OUT_OF_MEMORY;
            return 0;
        }
    }
    current.state = INITIAL_STATE;
    current.symbol = stack_top(&tape_right);
    if (st) {
        st->steps = 0;
        st->head = st->leftmost = 0;
        st->rightmost = tape_cell_count() - 1;
        st->state = INITIAL_STATE;
    }
    index_build(0);
    return 1;
}

void machine_print_end(int end) {
    switch (end) {
    case END_FINAL:
        print_msg("\nDer Automat hat terminiert.\nEr ist in einen Endezustand uebergangen !\n",
                  "\nThe machine has terminated.\nIt has reached a final state !\n");
        break;
    case END_EMPTY_SET:
        if (options.opt_single_step) print_msg("LEERE MENGE\n", "EMPTY SET\n");
        print_msg("\nDer Automat hat terminiert.\nEr ist zur leeren Menge als Folgezustand "
                  "uebergegangen !\n",
                  "\nThe machine has terminated.\nIt has reached the empty set state !\n");
        break;
    case END_TAPE_LIMIT:
        print_msg("\nDer Automat hat terminiert.\nEs wurden die Bandgrenzen ueber- bzw. "
                  "unterschritten !\n",
                  "\nThe machine has terminated.\nThe tape limit has been reached !\n");
        break;
    case END_OUT_OF_MEMORY:
        print_msg("\nDer Automat hat terminiert.\nEs ist nicht genuegend Speicher vorhanden !\n",
                  "\nThe machine has terminated.\nOut of memory !\n");
        break;
    case END_MANUAL:
        print_msg("\nDer Automat wurde manuell gestoppt !\n",
                  "\nThe machine was manually stopped !\n");
        break;
    }
}

// dorvex's copies of the loop: keys, and the two options.
template <int LINEAR, int SINGLE> struct DorvexLoop {
    static constexpr int track_frontier = 0;
    static constexpr int linear = LINEAR, single_step = SINGLE, poll_keys = 1, count_steps = 0,
                         step_limit = 0;
    static constexpr uint64_t hook_every = 0;
    static int hook(RunStats *) { return 1; }
};

void run_machine(void) {
    int end;
    if (machine_start(nullptr, &end)) {
        if (options.opt_single_step)
            end = options.opt_linear ? machine_loop<DorvexLoop<1, 1>>(nullptr)
                                     : machine_loop<DorvexLoop<0, 1>>(nullptr);
        else
            end = options.opt_linear ? machine_loop<DorvexLoop<1, 0>>(nullptr)
                                     : machine_loop<DorvexLoop<0, 0>>(nullptr);
    }
    machine_print_end(end);
}
