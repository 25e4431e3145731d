#include "machine.h"

#include <cstdio>

#include "../driver/console.h"
#include "../driver/options.h"
#include "../rules/rules.h"
#include "../tape/tape.h"

static inline int is_termination(int32_t state) {
    return state == STATE_FINAL || state == STATE_EMPTY_SET || state == STATE_TAPE_LIMIT ||
           state == STATE_OUT_OF_MEMORY;
}

static void print_termination(char last_key) {
    switch (current.state) {
    case STATE_FINAL:
        print_msg("\nDer Automat hat terminiert.\nEr ist in einen Endezustand uebergangen !\n",
                  "\nThe machine has terminated.\nIt has reached a final state !\n");
        break;
    case STATE_EMPTY_SET:
        if (options.opt_single_step) print_msg("LEERE MENGE\n", "EMPTY SET\n");
        print_msg("\nDer Automat hat terminiert.\nEr ist zur leeren Menge als Folgezustand "
                  "uebergegangen !\n",
                  "\nThe machine has terminated.\nIt has reached the empty set state !\n");
        break;
    case STATE_TAPE_LIMIT:
        print_msg("\nDer Automat hat terminiert.\nEs wurden die Bandgrenzen ueber- bzw. "
                  "unterschritten !\n",
                  "\nThe machine has terminated.\nThe tape limit has been reached !\n");
        break;
    case STATE_OUT_OF_MEMORY:
        print_msg("\nDer Automat hat terminiert.\nEs ist nicht genuegend Speicher vorhanden !\n",
                  "\nThe machine has terminated.\nOut of memory !\n");
        break;
    default:
        if (last_key == KEY_ESC)
            print_msg("\nDer Automat wurde manuell gestoppt !\n",
                      "\nThe machine was manually stopped !\n");
    }
}

// The trace line of a step in single step mode, after the lookup, and the
// wait for the key that lets the step write and move.
static void trace_and_wait(const Transition *t, char *last_key) {
    if (t->state == STATE_FINAL)
        printf("(SF,%c,%c)\n", t->write_symbol, t->move);
    else
        printf("(%d,%c,%c)\n", t->state, t->write_symbol, t->move);
    wait_key(last_key);
}

// Write, move and refresh the symbol under the head. Moves relink the cell
// and writes store into it, so only a new blank cell can fail to be had.
static inline void step_tape(Transition *t, int linear) {
    tape_right.head->next->symbol = t->write_symbol;
    if (t->move == 'R') {
        stack_move(&tape_right, &tape_left);
    } else if (t->move == 'L') {
        if (!stack_empty(&tape_left))
            stack_move(&tape_left, &tape_right);
        else if (linear)
            t->state = STATE_TAPE_LIMIT;
        else if (!stack_push(&tape_right, BLANK_SYMBOL))
            t->state = STATE_OUT_OF_MEMORY;
    }
    if (!stack_empty(&tape_right)) {
        t->symbol = stack_top(&tape_right);
    } else if (linear) {
        t->state = STATE_TAPE_LIMIT; // the head stepped past the right end
    } else if (stack_push(&tape_right, BLANK_SYMBOL)) {
        t->symbol = BLANK_SYMBOL;
    } else {
        t->state = STATE_OUT_OF_MEMORY;
    }
}

void run_machine(void) {
    const int linear = options.opt_linear, single = options.opt_single_step;
    char last_key = ' ';
    if (stack_empty(&tape_right)) {
        if (linear) {
            current.state = STATE_EMPTY_SET;
            return print_termination(last_key);
        }
        if (!stack_push(&tape_right, BLANK_SYMBOL)) {
            current.state = STATE_OUT_OF_MEMORY;
            return print_termination(last_key);
        }
    }
    Transition t = current; // a local copy lives in registers
    t.state = INITIAL_STATE;
    t.symbol = stack_top(&tape_right);
    for (;;) {
        if (is_termination(t.state) || last_key == KEY_ESC) break;
        if (single) {
            poll_key(&last_key);
            printf("(%d,%c)->", t.state, t.symbol);
        } else {
            poll_key_step(&last_key);
        }
        t = rule_lookup(t);
        if (t.state == STATE_EMPTY_SET) break;
        if (single) trace_and_wait(&t, &last_key);
        step_tape(&t, linear);
    }
    current = t;
    print_termination(last_key);
}
