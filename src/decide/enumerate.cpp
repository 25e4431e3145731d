// Tree Normal Form, depth first: A0 = 1RB and everything else undefined;
// where a run comes to an undefined transition, one child for each
// transition it could have that is not a renaming of another: a symbol up to
// the largest written so far and one more, either move, a state up to the
// largest reached so far and one more; and the halt (1RZ), last, which is
// the only child left at the last undefined transition. The tree's leaves
// are the machines decided, the published counts of Tree Normal Form (41,
// 4,057, 620,261 and 126,891,605 from 2 to 5 states of 2 symbols); the
// nodes that branch are counted beside them.
//
// Shards: the nodes down to DEC_SPLIT defined transitions are numbered in
// the walk's order, the same in every process, and node k belongs to shard
// k mod N with everything below it. Every shard walks the nodes above the
// split, but counts and decides only its own.
#include "decide/decide.h"

enum { DEC_SPLIT = 5 };

struct Enum {
    int shard, shards;
    uint64_t numbered;
};

static Enum en;

// The halt at the undefined transition that v reached, decided at once.
static void enum_halt(DecMachine *m, const DecVerdict *v) {
    int t = v->state * m->symbols + v->symbol;
    m->write[t] = 1;
    m->move[t] = DEC_RIGHT;
    m->next[t] = DEC_HALT;
    DecVerdict h = {};
    h.kind = DEC_HALTS;
    h.steps = v->steps + 1;
    h.sigma = v->sigma - (v->symbol != 0) + 1;
    h.found = h.steps;
    dec_emit(m, &h);
    m->next[t] = DEC_UNDEF;
}

// Whether the node about to be visited at this depth is this shard's.
static int enum_mine(int depth, int mine) {
    if (depth > DEC_SPLIT || en.shards == 1) return mine;
    return en.numbered++ % (uint64_t)en.shards == (uint64_t)en.shard;
}

static void enum_node(DecMachine *m, int depth, int mine) {
    DecVerdict v = {};
    dec_decide(m, &v);
    if (v.kind != DEC_REACHES_UNDEF) {
        if (mine) dec_emit(m, &v);
        return;
    }
    if (mine) dec_count_node();
    int t = v.state * m->symbols + v.symbol;
    int top_sym = 1, top_state = 0;
    for (int u = 0; u < m->states * m->symbols; u++) {
        if (m->next[u] == DEC_UNDEF) continue;
        if (m->write[u] > top_sym) top_sym = m->write[u];
        if (m->next[u] > top_state) top_state = m->next[u];
    }
    if (depth == m->states * m->symbols - 1) {
        if (enum_mine(depth + 1, mine)) enum_halt(m, &v);
        return;
    }
    int syms = top_sym + 2 < m->symbols ? top_sym + 2 : m->symbols;
    int states = top_state + 2 < m->states ? top_state + 2 : m->states;
    for (int w = 0; w < syms; w++)
        for (int d = 0; d < 2; d++)
            for (int q = 0; q < states; q++) {
                int child = enum_mine(depth + 1, mine);
                if (!child && depth + 1 >= DEC_SPLIT && en.shards > 1) continue;
                m->write[t] = (int8_t)w;
                m->move[t] = (int8_t)d;
                m->next[t] = (int8_t)q;
                enum_node(m, depth + 1, child);
                m->next[t] = DEC_UNDEF;
            }
    if (enum_mine(depth + 1, mine)) enum_halt(m, &v);
}

void dec_enumerate(int states, int symbols, int shard, int shards) {
    en = {shard, shards, 0};
    DecMachine m = {};
    m.states = states;
    m.symbols = symbols;
    for (int t = 0; t < states * symbols; t++) m.next[t] = DEC_UNDEF;
    m.write[0] = 1;
    m.move[0] = DEC_RIGHT;
    m.next[0] = 1;
    enum_node(&m, 1, enum_mine(1, 1));
}
