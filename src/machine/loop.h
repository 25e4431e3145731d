// The execution loop as a template: one copy per set of compile-time
// options, so that no copy tests an option in its steps. The options come
// as a struct Opts with these members, each 0 or 1 unless said otherwise:
//   linear       a linear bounded machine (-l)
//   single_step  the trace line and the wait for a key each step (-e)
//   poll_keys    a poll of the keyboard each step, for ESC
//   count_steps  the steps and the head's place are counted into RunStats
//   step_limit   the run ends after RunStats::max_steps steps
//   hook_every   0, or a power of two: Opts::hook is called after every
//                that many steps (a uint64_t)
//   static int hook(RunStats *st)  returns 0 to end the run with END_STOPPED
//   track_frontier  the latest stretch of steps onto new cells is kept in
//                frontier_now (machine/frontier.h)
// dorvex uses poll_keys; a program that counts uses the last four. The
// second parameter, Form, is the form of the index the steps read. The keys
// (driver/keys.h, driver/run_poll.h) are dorvex's: only the copies that poll
// or single-step call them, and only those need the driver's library.
#ifndef DORVEX_LOOP_H
#define DORVEX_LOOP_H

#include <cstdio>

#include "driver/console.h"
#include "driver/keys.h"
#include "driver/run_poll.h"
#include "machine/frontier.h"
#include "machine/index.h"
#include "machine/machine.h"
#include "tape/cursor.h"

// The entry into a state's row. A copy: no address of the loop's record
// may leave the loop, or its fields could not stay in registers.
static inline IndexEntry loop_enter(int32_t state) {
    IndexEntry e = {INDEX_NO_RULE, 0, 0, 0, 0};
    index_enter(state, &e);
    return e;
}

// The forms of the index as a step sees them. The machine stands at an
// entry that leads into its state: its target is the state's row, or with
// LoopScan the state's number. find gives the entry for the symbol read,
// whose target is INDEX_NO_RULE when there is no rule.
struct LoopDense {
    static IndexEntry find(const IndexEntry *tab, IndexEntry entry, unsigned char s) {
        return tab[entry.target + s];
    }
    static int32_t state(uint32_t target) { return index_state_of(target); }
    static IndexEntry enter(int32_t state) { return loop_enter(state); }
};

struct LoopCompact {
    static IndexEntry find(const IndexEntry *tab, IndexEntry entry, unsigned char s) {
        unsigned i = s - entry.lo; // wraps round below lo
        return i <= entry.last ? tab[entry.target + i] : IndexEntry{INDEX_NO_RULE, 0, 0, 0, 0};
    }
    static int32_t state(uint32_t target) { return index_state_of(target); }
    static IndexEntry enter(int32_t state) { return loop_enter(state); }
};

struct LoopScan {
    static IndexEntry find(const IndexEntry *, IndexEntry entry, unsigned char s) {
        const Transition *r = rule_find((int32_t)entry.target, (char)s);
        if (!r) return IndexEntry{INDEX_NO_RULE, 0, 0, 0, 0};
        return IndexEntry{(uint32_t)r->next_state, r->write_symbol, r->move, 0, 0};
    }
    static int32_t state(uint32_t target) { return (int32_t)target; }
    static IndexEntry enter(int32_t state) { return IndexEntry{(uint32_t)state, 0, 0, 0, 0}; }
};

// Where the head is and how far the tape reaches, in the copies that count.
struct LoopPlace {
    int64_t head, leftmost, rightmost;
};

// Everything a step touches, kept in locals of the loop. No address of it
// may leave the loop: helpers that are not inlined take copies.
struct Loop {
    const IndexEntry *tab; // index_table, in a register: a cell's write could alias it
    TapeCursor c;
    IndexEntry entry;  // leads into the state of the coming step
    RunPoll poll;      // the countdown of polls to skip (run_poll.h)
    char key;          // the last key read
    char symbol;       // the symbol the last step read
    char write_symbol; // the last rule's
    char move;
    uint64_t steps;
    LoopPlace place;
    Frontier fresh; // with track_frontier
};

// The step's trace line up to the lookup.
static inline void loop_trace_from(int32_t state, char symbol) {
    printf("(%d,%c)->", state, symbol);
    if (symbol == 27) console_escape_out(); // the terminal may answer it
}

// The rest of the trace line, then the wait for the key that lets the
// step write and move. Returns the key.
static inline char loop_trace_to(int32_t next, char write_symbol, char move) {
    if (write_symbol == 27) console_escape_out();
    if (next == STATE_FINAL)
        printf("(SF,%c,%c)\n", write_symbol, move);
    else
        printf("(%d,%c,%c)\n", next, write_symbol, move);
    char key = 0;
    wait_key(&key);
    return key;
}

// The place after a move.
static inline LoopPlace loop_moved(LoopPlace p, char move, int moved) {
    if (move == 'R') {
        p.head++;
        if (moved == TAPE_MOVED && p.head > p.rightmost) p.rightmost = p.head;
    } else if (move == 'L' && moved == TAPE_MOVED) {
        p.head--;
        if (p.head < p.leftmost) p.leftmost = p.head;
    }
    return p;
}

// The sync point: the Stacks brought up to date, and what the loop counts
// copied into st.
static inline void loop_sync(Loop l, RunStats *st) {
    tape_cursor_sync(&l.c);
    st->steps = l.steps;
    st->head = l.place.head;
    st->leftmost = l.place.leftmost;
    st->rightmost = l.place.rightmost;
    st->write_symbol = l.write_symbol;
    st->move = l.move;
}

// The step just done took the head onto a new cell.
template <class Form> static inline void loop_fresh(Loop *l, char move) {
    if (l->fresh.last + 1 != l->steps || l->fresh.move != move) {
        l->fresh.from = l->steps;
        l->fresh.state = Form::state(l->entry.target);
        l->fresh.symbol = l->symbol;
        l->fresh.move = move;
    }
    l->fresh.last = l->steps;
}

// loop_moved, and the step kept where it went onto a new cell.
template <class Form> static inline void loop_moved_fresh(Loop *l, char move, int moved) {
    LoopPlace *p = &l->place;
    if (move == 'R') {
        p->head++;
        if (moved == TAPE_MOVED && p->head > p->rightmost) {
            p->rightmost = p->head;
            loop_fresh<Form>(l, move);
        }
    } else if (move == 'L' && moved == TAPE_MOVED) {
        p->head--;
        if (p->head < p->leftmost) {
            p->leftmost = p->head;
            loop_fresh<Form>(l, move);
        }
    }
}

// One step: the key poll, the lookup, the write and the move. Returns the
// end the step leads to, or END_NONE; a step that finds no rule ends at
// once and leaves the machine where it was.
template <class Opts, class Form> static inline int loop_step(Loop *l, RunStats *st) {
    if constexpr (Opts::step_limit != 0)
        if (l->steps == st->max_steps) return END_STEP_LIMIT;
    l->symbol = l->c.cell->symbol;
    int esc = 0;
    if constexpr (Opts::single_step) {
        char key;
        if (poll_key(&key)) l->key = key; // the wait's answer replaces it
        loop_trace_from(Form::state(l->entry.target), l->symbol);
    } else if constexpr (Opts::poll_keys) {
        int key = run_poll(&l->poll);
        if (key >= 0) {
            l->key = (char)key;
            esc = key == KEY_ESC;
        }
    }
    const IndexEntry e = Form::find(l->tab, l->entry, (unsigned char)l->symbol);
    int end = END_NONE;
    if (e.target >= INDEX_FIRST_CODE) {
        if (e.target == INDEX_NO_RULE) return END_EMPTY_SET;
        end = machine_code_end((int32_t)e.target);
    }
    if constexpr (Opts::single_step) { // the Stacks are out of date during the wait: nothing reads
                                       // them
        l->key =
            loop_trace_to(e.target >= INDEX_FIRST_CODE ? (int32_t)e.target : Form::state(e.target),
                          e.write_symbol, e.move);
        esc = l->key == KEY_ESC;
    }
    l->c.cell->symbol = e.write_symbol;
    l->write_symbol = e.write_symbol;
    l->move = e.move;
    int moved = TAPE_MOVED;
    if (e.move == 'R')
        moved = tape_cursor_right(&l->c, Opts::linear);
    else if (e.move == 'L')
        moved = tape_cursor_left(&l->c, Opts::linear);
    if constexpr (Opts::count_steps) {
        l->steps++;
        if constexpr (Opts::track_frontier)
            loop_moved_fresh<Form>(l, e.move, moved);
        else
            l->place = loop_moved(l->place, e.move, moved);
    }
    l->entry = e;
    if (moved != TAPE_MOVED) end = moved == TAPE_OFF_END ? END_TAPE_LIMIT : END_OUT_OF_MEMORY;
    if (!end && esc) end = END_MANUAL;
    if constexpr (Opts::hook_every != 0) {
        if (end || (l->steps & (Opts::hook_every - 1)) != 0) return end;
        loop_sync(*l, st);
        st->state = Form::state(l->entry.target);
        if (!Opts::hook(st)) end = END_STOPPED;
    }
    return end;
}

// What a run leaves in current (and st): the state is the termination code,
// or the state of the coming step after a stop; the symbol is the one under
// the head (the one last read when the head has left the tape).
template <class Opts, class Form> static inline void loop_finish(Loop l, RunStats *st, int end) {
    tape_cursor_sync(&l.c);
    if constexpr (Opts::poll_keys && !Opts::single_step) run_poll_done(l.poll);
    int32_t state = machine_end_is_code(end) ? machine_end_code(end) : Form::state(l.entry.target);
    if (l.c.cell != l.c.right_z) l.symbol = l.c.cell->symbol;
    if constexpr (Opts::count_steps) {
        loop_sync(l, st);
        st->state = end == END_EMPTY_SET ? Form::state(l.entry.target) : state;
    }
    if constexpr (Opts::track_frontier) frontier_now = l.fresh;
    current.state = state;
    current.symbol = l.symbol;
    current.write_symbol = l.write_symbol;
    current.move = l.move;
}

// Steps from the state in current.state until one of them ends the run.
template <class Opts, class Form> static inline int loop_run(RunStats *st) {
    Loop l = {};
    l.tab = index_table;
    l.c = tape_cursor_open();
    l.entry = Form::enter(current.state);
    l.key = ' ';
    l.symbol = current.symbol;
    l.write_symbol = current.write_symbol;
    l.move = current.move;
    if constexpr (Opts::count_steps) {
        l.steps = st->steps;
        l.place = LoopPlace{st->head, st->leftmost, st->rightmost};
    }
    if constexpr (Opts::track_frontier) l.fresh = frontier_now;
    int end;
    do end = loop_step<Opts, Form>(&l, st);
    while (end == END_NONE);
    loop_finish<Opts, Form>(l, st, end);
    return end;
}

// Run from the state in current.state, on the index the rules have now
// (built afresh if a rule came after it). Returns the RunEnd.
template <class Opts> int machine_loop(RunStats *st) {
    if (!index_fresh()) index_build(0);
    IndexEntry entry;
    if (index_form != INDEX_NONE && !index_enter(current.state, &entry))
        return loop_run<Opts, LoopScan>(st); // a state the rules do not name: no row to stand on
    if (index_form == INDEX_DENSE) return loop_run<Opts, LoopDense>(st);
    if (index_form == INDEX_COMPACT) return loop_run<Opts, LoopCompact>(st);
    return loop_run<Opts, LoopScan>(st);
}

#endif
