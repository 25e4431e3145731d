// dorvex-check's rule graph: which rules apply, which states a run reaches
// from state 0, the warnings about rules and states, and the graph in DOT.
#include <algorithm>
#include <cstdio>

#include "check/check_internal.h"

// ---- the machine: which rules apply, which states a run reaches ----

static int32_t chk_state_id(int32_t state) {
    auto found = chk.by_state.emplace(state, (int32_t)chk.st.size());
    if (!found.second) return found.first->second;
    ChkState st = {};
    st.state = state;
    st.first = -1;
    chk.st.push_back(st);
    return found.first->second;
}

static uint64_t chk_rule_key(const ChkRule *r) {
    return (uint64_t)(uint32_t)r->state << 8 | r->symbol;
}

// Mark the rules that a later one replaces: the rules sorted by state and
// symbol, the last of each run applies. Then give every state its entry.
static void chk_index(void) {
    int rules = (int)chk.rule.size();
    std::vector<std::pair<uint64_t, int>> key((size_t)rules);
    for (int i = 0; i < rules; i++) key[i] = {chk_rule_key(&chk.rule[i]), i};
    std::sort(key.begin(), key.end());
    for (size_t from = 0, to; from < key.size(); from = to) {
        to = from + 1;
        while (to < key.size() && key[to].first == key[from].first) to++;
        int last = key[to - 1].second;
        for (size_t k = from; k < to; k++) chk.rule[key[k].second].applier = last;
    }
    for (int i = 0; i < rules; i++) {
        ChkRule *r = &chk.rule[i];
        r->applies = r->applier == i;
        r->sid = chk_state_id(r->state);
        r->nid = chk_state_id(r->next_state);
        ChkState *st = &chk.st[r->sid];
        if (st->first < 0) st->first = i;
        st->rules++;
        if (r->applies) chk.st[r->sid].in_graph = chk.st[r->nid].in_graph = 1;
    }
}

// The next states of each state's applying rules, one after the other in
// chk.edge; then a walk from state 0 along them.
static void chk_reach(int32_t start) {
    for (const ChkRule &r : chk.rule)
        if (r.applies) chk.st[r.sid].end++;
    int sum = 0;
    for (ChkState &st : chk.st) {
        st.out = sum;
        sum += st.end;
        st.end = st.out;
    }
    chk.edge.resize((size_t)sum);
    for (const ChkRule &r : chk.rule)
        if (r.applies) chk.edge[chk.st[r.sid].end++] = r.nid;
    std::vector<int32_t> queue;
    queue.reserve(chk.st.size());
    chk.st[start].reached = 1;
    queue.push_back(start);
    for (size_t head = 0; head < queue.size(); head++) {
        const ChkState *st = &chk.st[queue[head]];
        for (int e = st->out; e < st->end; e++)
            if (!chk.st[chk.edge[e]].reached) {
                chk.st[chk.edge[e]].reached = 1;
                queue.push_back(chk.edge[e]);
            }
    }
}

// Where the pieces of a rule's element begin: its element read again.
static int64_t chk_piece_at(const ChkRule *r, int piece) {
    Transition t = {};
    Scanner s;
    scan_open_memory(&s, chk.data, chk.size, r->at, &t);
    scan_next(&s);
    return s.at[piece];
}

const char *chk_termination_name(int32_t state) {
    switch (state) {
    case STATE_FINAL:
        return chk_tr("Endzustand", "final state");
    case STATE_EMPTY_SET:
        return chk_tr("leere Menge", "empty set");
    case STATE_TAPE_LIMIT:
        return chk_tr("Bandgrenze", "tape limit");
    }
    return chk_tr("Speichermangel", "out of memory");
}

static void chk_rule_warnings(int i) {
    const ChkRule *r = &chk.rule[i];
    const ChkState *st = &chk.st[r->sid];
    ChkState *next = &chk.st[r->nid];
    char name[8];
    if (!r->applies) {
        const ChkRule *last = &chk.rule[r->applier];
        chk_warning(r->at,
                    "Element %d (Zustand %d, Symbol %s) wird durch das spaetere Element %d "
                    "ersetzt, das gilt",
                    "element %d (state %d, symbol %s) is replaced by the later element %d, which "
                    "applies",
                    r->element, r->state, chk_symbol_name(r->symbol, name), last->element);
        chk_note(last->at, "Element %d gilt fuer Zustand %d und Symbol %s",
                 "element %d applies for state %d and symbol %s", last->element, r->state, name);
    }
    if (rule_is_termination(r->state))
        chk_warning(chk_piece_at(r, SCAN_STATE),
                    "Zustand %d ist ein Endcode (%s): kein Lauf benutzt je eine Regel dafuer",
                    "state %d is a termination code (%s): no run ever uses a rule for it", r->state,
                    chk_termination_name(r->state));
    else if (!st->reached && st->first == i)
        chk_warning(chk_piece_at(r, SCAN_STATE),
                    st->rules == 1
                        ? "kein Lauf erreicht Zustand %d von Zustand 0 aus: seine Regel wird nie "
                          "benutzt"
                        : "kein Lauf erreicht Zustand %d von Zustand 0 aus: seine %d Regeln werden "
                          "nie benutzt",
                    st->rules == 1
                        ? "no run reaches state %d from state 0: its rule is never used"
                        : "no run reaches state %d from state 0: its %d rules are never used",
                    r->state, st->rules);
    if (r->applies && next->first < 0 && !rule_is_termination(r->next_state) && !next->dead_told) {
        next->dead_told = 1;
        chk_warning(chk_piece_at(r, SCAN_NEXT_STATE),
                    "Zustand %d hat keine Regeln: ein Lauf, der ihn betritt, endet in der leeren "
                    "Menge",
                    "state %d has no rules: a run that enters it ends in the empty set",
                    r->next_state);
    }
}

void chk_analyse(void) {
    chk_index();
    int32_t start = chk_state_id(0);
    chk.st[start].in_graph = 1;
    chk_reach(start);
    if (chk.st[start].first < 0)
        chk_warning(0,
                    "Zustand 0, in dem jeder Lauf beginnt, hat keine Regeln: jeder Lauf endet "
                    "beim ersten Schritt in der leeren Menge",
                    "state 0, where every run begins, has no rules: every run ends in the empty "
                    "set at its first step");
    for (int i = 0; i < (int)chk.rule.size(); i++) chk_rule_warnings(i);
}

// ---- the state graph ----

// A text inside a DOT string: quotes and backslashes escaped.
static void chk_dot_text(const char *s) {
    for (; *s; s++) {
        if (*s == '"' || *s == '\\') putchar('\\');
        putchar(*s);
    }
}

// A symbol on an edge: the character itself, or #NNN when it is not printable.
static const char *chk_dot_symbol(unsigned char c, char *buf) {
    snprintf(buf, 8, chk_printable(c) ? "%c" : "#%d", c);
    return buf;
}

static void chk_dot_nodes(void) {
    std::vector<int32_t> node; // the states in the graph, by number
    for (const ChkState &st : chk.st)
        if (st.in_graph) node.push_back(st.state);
    std::sort(node.begin(), node.end());
    for (int32_t state : node) {
        if (!rule_is_termination(state))
            printf("    \"%d\";\n", state);
        else
            printf("    \"%d\" [shape=box, style=rounded, peripheries=%d, label=\"%d\\n%s\"];\n",
                   state, state == -1 ? 2 : 1, state, chk_termination_name(state));
    }
}

void chk_dot(void) {
    fputs("digraph \"", stdout);
    chk_dot_text(chk.path);
    fputs("\" {\n    rankdir=LR;\n    node [shape=circle];\n", stdout);
    printf("    start [shape=plaintext, label=\"%s\"];\n    start -> \"0\";\n",
           chk_tr("Start", "start"));
    chk_dot_nodes();
    for (const ChkRule &rule : chk.rule) {
        const ChkRule *r = &rule;
        if (!r->applies) continue;
        char read[8], written[8], label[32];
        snprintf(label, sizeof label, "%s / %s, %c", chk_dot_symbol(r->symbol, read),
                 chk_dot_symbol(r->write_symbol, written), r->move);
        printf("    \"%d\" -> \"%d\" [label=\"", r->state, r->next_state);
        chk_dot_text(label);
        fputs("\"];\n", stdout);
    }
    fputs("}\n", stdout);
}
