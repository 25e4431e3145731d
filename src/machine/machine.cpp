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

// The first part of a step's trace line in single step mode, after the
// step's one poll of the keyboard. Returns the key.
static char poll_and_trace(int32_t state, char symbol, char last_key) {
    poll_key(&last_key);
    printf("(%d,%c)->", state, symbol);
    return last_key;
}

// The rest of the trace line in single step mode, after the lookup, and the
// wait for the key that lets the step write and move. Returns the key.
static char trace_and_wait(int32_t state, char write_symbol, char move) {
    if (state == STATE_FINAL)
        printf("(SF,%c,%c)\n", write_symbol, move);
    else
        printf("(%d,%c,%c)\n", state, write_symbol, move);
    char key = 0;
    wait_key(&key);
    return key;
}

// The steps of a run, from the first step to the termination test that ends
// it. Inlined once per combination of the two options, so that each copy
// tests neither in its steps.
//
// Everything a step touches stays in locals: the state and the symbol under
// the head, the rule found in the previous step, the cell under the head
// (the front of tape_right) and the front of tape_left, and the count of
// polls that may be skipped after one that found no key (kbd_skip). The Stacks' head nodes
// are brought up to date when the run ends; their tails, which change only at
// the ends of the tape, are kept up to date on the way. Moves relink the cell
// and writes store into it, so only a new blank cell can fail to be had.
__attribute__((always_inline)) static inline char run_steps(RuleView view, const int dense,
                                                            const int linear, const int single) {
    StackNode *const left_head = tape_left.head, *const left_z = tape_left.z;
    StackNode *const right_head = tape_right.head, *const right_z = tape_right.z;
    StackNode *cell = right_head->next, *left = left_head->next;
    Transition *found = rule_found;
    RunPoll poll = {0};
    int32_t state = INITIAL_STATE;
    char symbol = 0, write_symbol = current.write_symbol, move = current.move;
    char last_key = ' ';
    int stop = 0; // this step ends the run: it set a termination code, or ESC was read
    for (;;) {
        symbol = cell->symbol;
        if (single) {
            last_key = poll_and_trace(state, symbol, last_key);
        } else if (run_poll(&poll, &last_key)) {
            stop = last_key == KEY_ESC;
        }
        Transition t = {}; // the record handed to the lookup, in registers
        t.state = state;
        t.symbol = symbol;
        t = rule_lookup_in(view, t, &found, dense);
        state = t.state;
        if (is_termination(state)) {
            if (state == STATE_EMPTY_SET) break; // nothing is written, the head stays
            stop = 1;
        }
        view = found->next_view;
        write_symbol = t.write_symbol;
        move = t.move;
        if (single) {
            last_key = trace_and_wait(state, write_symbol, move);
            stop |= last_key == KEY_ESC;
        }

        cell->symbol = write_symbol;
        if (move == 'R') {
            StackNode *next = cell->next;
            if (left == left_z) tape_left.tail = cell; // the first cell left of the head
            cell->next = left;
            left = cell;
            cell = next;
            if (cell == right_z) { // the head stepped past the right end
                tape_right.tail = right_head;
                if (linear) {
                    state = STATE_TAPE_LIMIT;
                    break; // nothing under the head: the symbol stays the one read
                }
                StackNode *blank = node_take(); // a new rightmost cell
                if (!blank) {
                    state = STATE_OUT_OF_MEMORY;
                    break;
                }
                blank->symbol = BLANK_SYMBOL;
                blank->next = right_z;
                cell = blank;
                tape_right.tail = blank;
            }
        } else if (move == 'L') {
            if (left != left_z) {
                StackNode *next = left->next;
                if (next == left_z) tape_left.tail = left_head; // the leftmost cell leaves
                left->next = cell;
                cell = left;
                left = next;
            } else if (linear) {
                state = STATE_TAPE_LIMIT;
                stop = 1;
            } else if (StackNode *blank = node_take()) { // a new leftmost cell
                blank->symbol = BLANK_SYMBOL;
                blank->next = cell;
                cell = blank;
            } else {
                state = STATE_OUT_OF_MEMORY;
                stop = 1;
            }
        }
        if (stop) {
            symbol = cell->symbol;
            break;
        }
    }
    right_head->next = cell;
    left_head->next = left;
    rule_found = found;
    current.state = state;
    current.symbol = symbol;
    current.write_symbol = write_symbol;
    current.move = move;
    return last_key;
}

void run_machine(void) {
    const int linear = options.opt_linear;
    if (stack_empty(&tape_right)) {
        if (linear) {
            current.state = STATE_EMPTY_SET;
            return print_termination(' ');
        }
        if (!stack_push(&tape_right, BLANK_SYMBOL)) {
            current.state = STATE_OUT_OF_MEMORY;
            return print_termination(' ');
        }
    }
    int dense;
    RuleView view = rule_views_prepare(&dense);
    char last_key;
    if (options.opt_single_step)
        last_key = run_steps(view, 0, linear, 1);
    else if (linear)
        last_key = run_steps(view, dense, 1, 0);
    else
        last_key = dense ? run_steps(view, 1, 0, 0) : run_steps(view, 0, 0, 0);
    print_termination(last_key);
}
