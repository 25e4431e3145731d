// The plain simulator of dorvex-decide: a machine of at most 26 states and 10
// symbols as three small tables, run one step at a time on a tape of bytes
// that grows at either end. The deciders and the verifier share this and
// nothing else. A transition is a next state, DEC_HALT (the halting
// transition, its step counted as the community counts it) or DEC_UNDEF (no
// rule yet: the run stops before it, and a decider takes it for a halt).
#ifndef DORVEX_DECIDE_SIM_H
#define DORVEX_DECIDE_SIM_H

#include <cstdint>
#include <string>
#include <vector>

enum { DEC_MAX_STATES = 26, DEC_MAX_SYMBOLS = 10 };
enum { DEC_HALT = -1, DEC_UNDEF = -2 };
enum { DEC_LEFT = 0, DEC_RIGHT = 1 };

struct DecMachine {
    int states, symbols;
    int8_t write[DEC_MAX_STATES * DEC_MAX_SYMBOLS];
    int8_t move[DEC_MAX_STATES * DEC_MAX_SYMBOLS];
    int8_t next[DEC_MAX_STATES * DEC_MAX_SYMBOLS];
};

// How a run stands after sim_run.
enum { SIM_RUNNING, SIM_HALTED, SIM_UNDEFINED };

// A run: tape cell at absolute position p is cells[p + origin]; lo..hi are
// the positions the head has been on.
struct DecRun {
    const DecMachine *m;
    std::vector<uint8_t> cells;
    int64_t origin, head, lo, hi;
    int state;
    uint64_t steps;
    int end;
};

// Start m on the blank tape in state A at position 0.
void sim_start(DecRun *r, const DecMachine *m);

// Make room for the head: the tape doubles at the end it went past.
void sim_grow(DecRun *r);

// One step: SIM_RUNNING, or the end (an undefined transition is not taken).
static inline int sim_step(DecRun *r) {
    int64_t i = r->head + r->origin;
    int t = r->state * r->m->symbols + r->cells[(size_t)i];
    int nx = r->m->next[t];
    if (nx == DEC_UNDEF) return r->end = SIM_UNDEFINED;
    r->cells[(size_t)i] = (uint8_t)r->m->write[t];
    r->head += r->m->move[t] == DEC_RIGHT ? 1 : -1;
    r->steps++;
    if (r->head < r->lo) r->lo = r->head;
    if (r->head > r->hi) r->hi = r->head;
    i = r->head + r->origin;
    if (i < 0 || i >= (int64_t)r->cells.size()) sim_grow(r);
    if (nx == DEC_HALT) return r->end = SIM_HALTED;
    r->state = nx;
    return SIM_RUNNING;
}

// Run until the end or until steps steps are done in all.
int sim_run(DecRun *r, uint64_t steps);

// The symbol at absolute position p (blank outside the tape).
static inline int sim_cell(const DecRun *r, int64_t p) {
    int64_t i = p + r->origin;
    return i < 0 || i >= (int64_t)r->cells.size() ? 0 : r->cells[(size_t)i];
}

// The non-blank cells.
uint64_t sim_sigma(const DecRun *r);

// The machine in the text form, e.g. 1RB1LB_1LA1RZ; --- for undefined.
std::string sim_text(const DecMachine *m);

#endif
