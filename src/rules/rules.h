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

// The rules of one state, by symbol: the one inserted last, or null.
struct RuleTable {
    Transition *rule[256];
};

extern Transition current;
extern Transition *rule_list;
extern Transition *rule_found; // the rule of the last lookup that matched

int rule_list_init(void);
int rule_insert(Transition t);
void rule_list_free(void);

// The index of a state's rules, or null if no rule names the state.
RuleTable *rule_table_find(int32_t state);

// Apply the rule for t's state and symbol: its next state goes into state,
// and write_symbol and move are replaced; no rule gives STATE_EMPTY_SET.
static inline Transition rule_lookup(Transition t) {
    RuleTable *tab = rule_found && rule_found->next_state == t.state ? rule_found->next_table
                                                                     : rule_table_find(t.state);
    Transition *r = tab ? tab->rule[(unsigned char)t.symbol] : nullptr;
    if (r) {
        t.state = r->next_state;
        t.write_symbol = r->write_symbol;
        t.move = r->move;
        rule_found = r;
    } else {
        t.state = STATE_EMPTY_SET;
    }
    return t;
}

#endif
