// TEMPORARY: a stand-in for the execution loop template of src/machine/ with
// the same interface, so that dorvex-stats builds until the real one is on
// main. Deleted when it lands.
#ifndef DORVEX_STATS_LOOP_STANDIN_H
#define DORVEX_STATS_LOOP_STANDIN_H

#include <cstdint>

#include "driver/options.h"
#include "rules/rules.h"
#include "tape/tape.h"

// Runs the machine on a tape kept as two linked stacks: the cell under the head is on top of
// tape_right, its left neighbour on top of tape_left. machine_start resets the counters, gives an
// empty tape one blank unless it is linear bounded, and prepares the rule views; machine_loop may
// run only after it returned 1. The loop works on local copies, writes the stack heads and
// RunStats back before each hook call, and the rest of the shared state on leaving. The codes
// begin at 1, so that 0 can mean the run goes on.
enum RunEnd {
    END_FINAL = 1,
    END_EMPTY_SET,
    END_TAPE_LIMIT,
    END_OUT_OF_MEMORY,
    END_MANUAL,
    END_STEP_LIMIT,
    END_STOPPED,
};

// Cells are numbered from the first input cell as 0, so leftmost turns negative as the tape grows
// to the left. The tape has rightmost - leftmost + 1 cells; the start values 0 and -1 give none.
struct RunStats {
    uint64_t steps;
    uint64_t max_steps;
    int64_t head;
    int64_t leftmost;
    int64_t rightmost;
    int32_t state;
    char write_symbol;
    char move;
};

static inline int machine_start(RunStats *st, int *end) {
    // The caller's max_steps is carried over; the rest starts anew.
    if (st) *st = RunStats{0, st->max_steps, 0, 0, -1, INITIAL_STATE, 0, 0};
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
    int dense;
    rule_views_prepare(&dense);
    int64_t cells = 0;
    // Counted after the blank was pushed: an empty input gives rightmost 0, three symbols give 2.
    for (StackNode *n = tape_right.head->next; n != tape_right.z; n = n->next) cells++;
    if (st) st->rightmost = cells - 1;
    current.state = INITIAL_STATE;
    current.symbol = stack_top(&tape_right);
    return 1;
}

template <class O> int machine_loop(RunStats *st) {
    StackNode *const left_head = tape_left.head, *const left_z = tape_left.z;
    StackNode *const right_head = tape_right.head, *const right_z = tape_right.z;
    StackNode *cell = right_head->next, *left = left_head->next;
    Transition *found = rule_found;
    int32_t state = current.state, read_state = state;
    RuleView view = rule_view(rule_table_find(state));
    char symbol = current.symbol, write_symbol = current.write_symbol, move = current.move;
    uint64_t steps = st->steps;
    int64_t head = st->head, leftmost = st->leftmost, rightmost = st->rightmost;
    int end = 0;
    for (;;) {
        // Tested before the step, so a limit of 0 runs none, and a later call with a higher limit
        // goes on from here.
        if (O::limit && steps >= st->max_steps) {
            end = END_STEP_LIMIT;
            break;
        }
        symbol = cell->symbol;
        Transition t = {};
        t.state = state;
        t.symbol = symbol;
        read_state = state;
        t = rule_lookup_in(view, t, &found, 0);
        state = t.state;
        // No rule was found: leaving here keeps the cell and the step count as they were, and
        // read_state still names the state that was stuck.
        if (state == STATE_EMPTY_SET) {
            end = END_EMPTY_SET;
            break;
        }
        view = found->next_view;
        write_symbol = t.write_symbol;
        move = t.move;
        cell->symbol = write_symbol;
        steps++;
        // An end given by the rule does not skip its move; a move off a linear bounded tape can
        // still replace it with END_TAPE_LIMIT.
        if (state == STATE_FINAL)
            end = END_FINAL;
        else if (state == STATE_TAPE_LIMIT)
            end = END_TAPE_LIMIT;
        else if (state == STATE_OUT_OF_MEMORY)
            end = END_OUT_OF_MEMORY;
        if (move == 'R') {
            StackNode *next = cell->next;
            // The first cell on an empty left stack is also its last, so the tail must follow.
            if (left == left_z) tape_left.tail = cell;
            cell->next = left;
            left = cell;
            cell = next;
            head++;
            // The head has left the last cell. The step is already counted, so on failure head
            // stays one past rightmost and the right stack is empty.
            if (cell == right_z) {
                tape_right.tail = right_head;
                StackNode *blank = O::linear ? nullptr : node_take();
                if (!blank) {
                    state = O::linear ? STATE_TAPE_LIMIT : STATE_OUT_OF_MEMORY;
                    end = O::linear ? END_TAPE_LIMIT : END_OUT_OF_MEMORY;
                    break;
                }
                blank->symbol = BLANK_SYMBOL;
                blank->next = right_z;
                cell = blank;
                tape_right.tail = blank;
                rightmost++;
            }
        } else if (move == 'L') {
            if (left != left_z) {
                StackNode *next = left->next;
                if (next == left_z) tape_left.tail = left_head;
                left->next = cell;
                cell = left;
                left = next;
                head--;
            } else if (O::linear) {
                state = STATE_TAPE_LIMIT;
                end = END_TAPE_LIMIT;
            } else if (StackNode *blank = node_take()) {
                blank->symbol = BLANK_SYMBOL;
                blank->next = cell;
                cell = blank;
                head--;
                leftmost--;
            } else {
                state = STATE_OUT_OF_MEMORY;
                end = END_OUT_OF_MEMORY;
            }
        }
        if (end) {
            symbol = cell->symbol;
            break;
        }
        // The mask needs a power of two: with 65536 the hook runs at steps 65536, 131072 and so
        // on; 0 turns it off.
        if (O::every && (steps & (O::every - 1)) == 0) {
            right_head->next = cell;
            left_head->next = left;
            *st = RunStats{steps,     st->max_steps, head,         leftmost,
                           rightmost, state,         write_symbol, move};
            if (!O::hook(st)) {
                end = END_STOPPED;
                break;
            }
        }
    }
    right_head->next = cell;
    left_head->next = left;
    rule_found = found;
    current.state = state;
    current.symbol = symbol;
    current.write_symbol = write_symbol;
    current.move = move;
    *st = RunStats{steps,        st->max_steps, head,
                   leftmost,     rightmost,     end == END_EMPTY_SET ? read_state : state,
                   write_symbol, move};
    return end;
}

#endif
