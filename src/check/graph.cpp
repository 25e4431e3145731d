// dorvex-check's rule graph: which rules apply, which states a run reaches
// from state 0, the warnings about rules and states, and the graph in DOT.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "check/check_internal.h"
#include "rules/textform.h"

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
        chk_warning_spot(
            &r->open,
            "Element %d (Zustand %d, Symbol %s) wird durch das spaetere Element %d "
            "ersetzt, das gilt",
            "element %d (state %d, symbol %s) is replaced by the later element %d, which "
            "applies",
            r->element, r->state, chk_symbol_name(r->symbol, name), last->element);
        chk_note_spot(&last->open, "Element %d gilt fuer Zustand %d und Symbol %s",
                      "element %d applies for state %d and symbol %s", last->element, r->state,
                      name);
    }
    if (rule_is_termination(r->state))
        chk_warning_spot(&r->state_at,
                         "Zustand %d ist ein Endcode (%s): kein Lauf benutzt je eine Regel dafuer",
                         "state %d is a termination code (%s): no run ever uses a rule for it",
                         r->state, chk_termination_name(r->state));
    else if (!st->reached && st->first == i)
        chk_warning_spot(
            &r->state_at,
            st->rules == 1
                ? "kein Lauf erreicht Zustand %d von Zustand 0 aus: seine Regel wird nie "
                  "benutzt"
                : "kein Lauf erreicht Zustand %d von Zustand 0 aus: seine %d Regeln werden "
                  "nie benutzt",
            st->rules == 1 ? "no run reaches state %d from state 0: its rule is never used"
                           : "no run reaches state %d from state 0: its %d rules are never used",
            r->state, st->rules);
    if (r->applies && next->first < 0 && !rule_is_termination(r->next_state) && !next->dead_told) {
        next->dead_told = 1;
        chk_warning_spot(
            &r->next_at,
            "Zustand %d hat keine Regeln: ein Lauf, der ihn betritt, endet in der leeren "
            "Menge",
            "state %d has no rules: a run that enters it ends in the empty set", r->next_state);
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

enum { CHK_MANY_NODES = 200, CHK_MANY_EDGES = 1000, CHK_RANGE = 3 };

static int chk_dot_clusters; // several files: a cluster for each
static int chk_dot_started;  // the digraph's head is printed

// A text inside a DOT string: quotes and backslashes escaped.
static std::string chk_dot_text(const std::string &s) {
    std::string out;
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// A symbol on an edge: the character itself, or #NNN when it is not
// printable; the digit of a machine in the text form.
static std::string chk_dot_symbol(unsigned char c) {
    char buf[16];
    int digit = chk.text_form ? textform_digit((char)c) : -1;
    if (digit >= 0)
        snprintf(buf, sizeof buf, "%d", digit);
    else
        snprintf(buf, sizeof buf, chk_printable(c) ? "%c" : "#%d", c);
    return buf;
}

// A state as a node shows it: its number, or the text form's letter.
static std::string chk_dot_state(int32_t state) {
    char letter = chk.text_form ? textform_state_letter(chk.text_form, state) : 0;
    return letter ? std::string(1, letter) : std::to_string(state);
}

// Symbols as a label lists them: runs of CHK_RANGE or more as a range.
static std::string chk_dot_symbols(std::vector<unsigned char> sym) {
    std::sort(sym.begin(), sym.end());
    std::string out;
    for (size_t from = 0, to; from < sym.size(); from = to) {
        to = from + 1;
        while (to < sym.size() && sym[to] == sym[to - 1] + 1) to++;
        if (to - from < CHK_RANGE) to = from + 1;
        if (!out.empty()) out += ", ";
        out += chk_dot_symbol(sym[from]);
        if (to - from >= CHK_RANGE) out += "\u2013" + chk_dot_symbol(sym[to - 1]);
    }
    return out;
}

struct ChkLabelLine {
    unsigned char first; // its first symbol read, for the order of the lines
    std::string text;
};

// The label of an edge: a line for each rule, or for each group of
// CHK_RANGE or more rules that write one symbol (or each its own) and move
// alike.
static std::string chk_dot_label(const std::vector<int> &rules) {
    std::vector<ChkLabelLine> lines;
    std::map<std::pair<char, int>, std::vector<unsigned char>> by_write;
    for (int i : rules)
        by_write[{chk.rule[i].move, chk.rule[i].write_symbol}].push_back(chk.rule[i].symbol);
    std::map<char, std::vector<unsigned char>> same;
    std::vector<const ChkRule *> single;
    for (const auto &w : by_write) {
        if (w.second.size() >= CHK_RANGE) {
            lines.push_back({*std::min_element(w.second.begin(), w.second.end()),
                             chk_dot_symbols(w.second) + " / " +
                                 chk_dot_symbol((unsigned char)w.first.second) + ", " +
                                 w.first.first});
            continue;
        }
        for (int i : rules) {
            const ChkRule *r = &chk.rule[i];
            if (r->move != w.first.first || r->write_symbol != w.first.second) continue;
            if (r->symbol == r->write_symbol)
                same[r->move].push_back(r->symbol);
            else
                single.push_back(r);
        }
    }
    for (const auto &m : same) {
        if (m.second.size() >= CHK_RANGE) {
            lines.push_back(
                {*std::min_element(m.second.begin(), m.second.end()),
                 chk_dot_symbols(m.second) + " / " + chk_tr("gleich", "same") + ", " + m.first});
            continue;
        }
        for (unsigned char c : m.second)
            lines.push_back({c, chk_dot_symbol(c) + " / " + chk_dot_symbol(c) + ", " + m.first});
    }
    for (const ChkRule *r : single)
        lines.push_back({r->symbol, chk_dot_symbol(r->symbol) + " / " +
                                        chk_dot_symbol(r->write_symbol) + ", " + r->move});
    std::sort(lines.begin(), lines.end(),
              [](const ChkLabelLine &x, const ChkLabelLine &y) { return x.first < y.first; });
    std::string label;
    for (const ChkLabelLine &l : lines)
        label += (label.empty() ? "" : "\\n") + chk_dot_text(l.text);
    return label;
}

struct ChkEdge {
    int32_t from, to; // entries in chk.st
    std::vector<int> rules;
};

// How many transitions from the state of --from (or 0) each state is away,
// -1 for a state not reached within --depth; without either option every
// state of the graph counts as reached.
static std::vector<int> chk_dot_distances(int32_t origin) {
    std::vector<int> dist(chk.st.size(), -1);
    if (!chk_options.from_set && !chk_options.depth_set) {
        for (size_t i = 0; i < chk.st.size(); i++)
            if (chk.st[i].in_graph) dist[i] = 0;
        return dist;
    }
    std::vector<int32_t> queue = {origin};
    dist[origin] = 0;
    for (size_t head = 0; head < queue.size(); head++) {
        const ChkState *st = &chk.st[queue[head]];
        if (chk_options.depth_set && dist[queue[head]] >= chk_options.depth) continue;
        for (int e = st->out; e < st->end; e++)
            if (dist[chk.edge[e]] < 0) {
                dist[chk.edge[e]] = dist[queue[head]] + 1;
                queue.push_back(chk.edge[e]);
            }
    }
    return dist;
}

// A node's name: the state, and the file's number where there are clusters.
static std::string chk_dot_node(int index, const std::string &what) {
    return chk_dot_clusters ? "\"" + std::to_string(index) + ":" + what + "\""
                            : (what == "start" ? what : "\"" + what + "\"");
}

void chk_dot_begin(int files) {
    chk_dot_clusters = files > 1;
    chk_dot_started = 0;
}

static void chk_dot_head(void) {
    if (chk_dot_started) return;
    chk_dot_started = 1;
    printf("digraph \"%s\" {\n    rankdir=LR;\n    node [shape=circle];\n",
           chk_dot_clusters ? "dorvex-check" : chk_dot_text(chk.shown).c_str());
}

void chk_dot_end(void) {
    if (chk_dot_started) fputs("}\n", stdout);
}

int chk_dot_file(int index) {
    int32_t origin = 0;
    if (chk_options.from_set) {
        auto found = chk.by_state.find(chk_options.from);
        if (found == chk.by_state.end() || !chk.st[found->second].in_graph) {
            fprintf(stderr,
                    chk_tr("dorvex-check: %s: Zustand %d kommt im Graphen nicht vor\n",
                           "dorvex-check: %s: state %d is not in the graph\n"),
                    chk.shown.c_str(), (int)chk_options.from);
            return 0;
        }
        origin = found->second;
    } else {
        origin = chk.by_state[0];
    }
    std::vector<int> dist = chk_dot_distances(origin);
    std::vector<ChkEdge> edges;
    std::unordered_map<uint64_t, size_t> edge_of;
    for (size_t i = 0; i < chk.rule.size(); i++) {
        const ChkRule *r = &chk.rule[i];
        if (!r->applies || dist[r->sid] < 0) continue;
        if (chk_options.depth_set && dist[r->sid] >= chk_options.depth) continue;
        uint64_t key = (uint64_t)(uint32_t)r->sid << 32 | (uint32_t)r->nid;
        auto found = edge_of.emplace(key, edges.size());
        if (found.second) edges.push_back({r->sid, r->nid, {}});
        edges[found.first->second].rules.push_back((int)i);
    }
    std::vector<int32_t> node; // the states in the graph, by number
    for (size_t i = 0; i < chk.st.size(); i++)
        if (dist[i] >= 0) node.push_back((int32_t)i);
    std::sort(node.begin(), node.end(),
              [](int32_t x, int32_t y) { return chk.st[x].state < chk.st[y].state; });
    if (!chk_options.from_set && !chk_options.depth_set &&
        ((int)node.size() > CHK_MANY_NODES || (int)edges.size() > CHK_MANY_EDGES))
        fprintf(stderr,
                chk_tr("dorvex-check: %s: der Graph hat %d Zustaende und %d Kanten, mehr als dot "
                       "rasch anordnet: zeichne einen Teil mit --from ZUSTAND --depth N, oder "
                       "ordne ihn mit sfdp an\n",
                       "dorvex-check: %s: the graph has %d states and %d edges, more than dot "
                       "lays out quickly: draw a part of it with --from STATE --depth N, or lay "
                       "it out with sfdp\n"),
                chk.shown.c_str(), (int)node.size(), (int)edges.size());
    chk_dot_head();
    const char *in = chk_dot_clusters ? "        " : "    ";
    if (chk_dot_clusters)
        printf("    subgraph \"cluster_%d\" {\n        label=\"%s\";\n", index,
               chk_dot_text(chk.shown).c_str());
    int32_t entry = chk_options.from_set ? chk_options.from : 0;
    printf("%s%s [shape=plaintext, label=\"%s\"];\n%s%s -> %s;\n", in,
           chk_dot_node(index, "start").c_str(),
           entry == 0 ? chk_tr("Start", "start") : chk_tr("ab hier", "from here"), in,
           chk_dot_node(index, "start").c_str(),
           chk_dot_node(index, std::to_string(entry)).c_str());
    for (int32_t id : node) {
        const ChkState *st = &chk.st[id];
        std::string name = chk_dot_node(index, std::to_string(st->state));
        std::vector<std::string> attr;
        if (chk_dot_clusters || chk.text_form)
            attr.push_back("label=\"" + chk_dot_state(st->state) + "\"");
        if (rule_is_termination(st->state)) {
            attr = {"shape=box", "style=rounded",
                    st->state == -1 ? "peripheries=2" : "peripheries=1",
                    "label=\"" + chk_dot_state(st->state) + "\\n" +
                        chk_termination_name(st->state) + "\""};
        } else if (chk_options.depth_set && dist[id] >= chk_options.depth && st->out < st->end) {
            attr.push_back("style=dashed"); // its rules lead beyond the depth
        }
        std::string list;
        for (const std::string &a : attr) list += (list.empty() ? "" : ", ") + a;
        printf("%s%s%s%s%s;\n", in, name.c_str(), list.empty() ? "" : " [", list.c_str(),
               list.empty() ? "" : "]");
    }
    for (const ChkEdge &e : edges)
        printf("%s%s -> %s [label=\"%s\"];\n", in,
               chk_dot_node(index, std::to_string(chk.st[e.from].state)).c_str(),
               chk_dot_node(index, std::to_string(chk.st[e.to].state)).c_str(),
               chk_dot_label(e.rules).c_str());
    if (chk_dot_clusters) fputs("    }\n", stdout);
    return 1;
}
