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

struct RuleTable;

struct Transition {
    Transition *next;
    Transition *prev;
    int32_t state;
    char symbol;
    int32_t next_state;
    char write_symbol;
    char move;
    RuleTable *next_table; // index of the rules of next_state (list nodes only)
};

// The rules of one state, by symbol: rule[s - lo] is the rule inserted last
// for the symbol s, or null. Only the range of symbols that the state's rules
// use is kept, so that a state with few rules costs a few bytes.
struct RuleTable {
    Transition **rule;
    unsigned lo;  // the first symbol in rule
    unsigned len; // symbols in rule
};

extern Transition current;
extern Transition *rule_list;
extern Transition *rule_found; // the rule of the last lookup that matched

int rule_list_init(void);
int rule_insert(Transition t);
void rule_list_free(void);

// The index of a state's rules, or null if no rule names the state.
RuleTable *rule_table_find(int32_t state);

// Apply the rule for t's state and symbol, found in tab, the index of t's
// state (null if no rule names it): its next state goes into state, and
// write_symbol and move are replaced; no rule gives STATE_EMPTY_SET. The rule
// applied goes into *found.
static inline Transition rule_lookup_in(const RuleTable *tab, Transition t, Transition **found) {
    unsigned i = tab ? (unsigned char)t.symbol - tab->lo : 0; // wraps round below lo
    Transition *r = tab && i < tab->len ? tab->rule[i] : nullptr;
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
// is looked up otherwise. The execution loop keeps that index, and the rule,
// in locals of its own for the run.
static inline Transition rule_lookup(Transition t) {
    const RuleTable *tab = rule_found && rule_found->next_state == t.state
                               ? rule_found->next_table
                               : rule_table_find(t.state);
    return rule_lookup_in(tab, t, &rule_found);
}

#endif
