// The transition record, the working record current and the rule list.
// The list holds the rules, the one inserted last first; beside it an index
// (a table of 256 entries per state) finds the rule that a scan of the list
// from its front would find, without the scan.
#ifndef DORVEX_RULES_H
#define DORVEX_RULES_H

#include <cstdint>

enum {
    INITIAL_STATE = 0,
    STATE_FINAL = -1,
    STATE_EMPTY_SET = -2,
    STATE_TAPE_LIMIT = -3,
    STATE_OUT_OF_MEMORY = -4,
};

#define BLANK_SYMBOL '*'

struct Transition;

// A state's rules as a lookup sees them: rule[s - lo] is the rule inserted
// last for the symbol s, or null. Only the range of symbols that the state's
// rules use is kept, so that a state with few rules costs a few bytes.
struct RuleView {
    Transition **rule;
    unsigned lo;  // the first symbol in rule
    unsigned len; // symbols in rule
};

// The index of one state's rules.
struct RuleTable {
    RuleView view;
};

struct Transition {
    Transition *next;
    Transition *prev;
    int32_t state;
    char symbol;
    int32_t next_state;
    char write_symbol;
    char move;
    // List nodes only: the index of next_state's rules, and a copy of its
    // view (made by rule_views_prepare), so that a step of a run goes from
    // one rule to the next with one load.
    RuleTable *next_table;
    RuleView next_view;
};

extern Transition current;
extern Transition *rule_list;
extern Transition *rule_found; // the rule of the last lookup that matched

int rule_list_init(void);
int rule_insert(Transition t);
void rule_list_free(void);

// The index of a state's rules, or null if no rule names the state.
RuleTable *rule_table_find(int32_t state);

// Make the rules ready for a run and return the view of the initial state.
// With few enough states (and memory for it) every view is widened to all
// 256 symbols and *dense is set: a lookup then needs no range check.
RuleView rule_views_prepare(int *dense);

static inline RuleView rule_view(const RuleTable *tab) {
    return tab ? tab->view : RuleView{nullptr, 0, 0};
}

// Apply the rule for t's state and symbol, found in v, the view of t's
// state: its next state goes into state, and write_symbol and move are
// replaced; no rule gives STATE_EMPTY_SET. The rule applied goes into *found.
static inline Transition rule_lookup_in(RuleView v, Transition t, Transition **found,
                                        int dense = 0) {
    unsigned i = (unsigned char)t.symbol - v.lo; // wraps round below lo
    Transition *r = dense ? v.rule[(unsigned char)t.symbol] : i < v.len ? v.rule[i] : nullptr;
    if (r) {
        t.state = r->next_state;
        t.write_symbol = r->write_symbol;
        t.move = r->move;
        *found = r;
    } else {
        t.state = STATE_EMPTY_SET;
    }
    return t;
}

// The same for any record: the index is the one the last rule found leads
// into when t is in that rule's next state, as in every step of a run, and
// is looked up otherwise. The execution loop keeps the view, and the rule,
// in locals of its own for the run, after rule_views_prepare.
static inline Transition rule_lookup(Transition t) {
    const RuleTable *tab = rule_found && rule_found->next_state == t.state
                               ? rule_found->next_table
                               : rule_table_find(t.state);
    return rule_lookup_in(rule_view(tab), t, &rule_found);
}

#endif
