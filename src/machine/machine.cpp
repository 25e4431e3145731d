// The start of a run and the termination messages, shared by every program
// that runs the loop.
#include "machine/machine.h"
#include "machine/frontier.h"

#include "driver/console.h"
#include "driver/options.h"
#include "machine/index.h"
#include "tape/tape.h"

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
