// The transition record, the working record current and the rule list,
// which holds the rules with the one inserted last first.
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

struct Transition {
    Transition *next;
    Transition *prev;
    int32_t state;
    char symbol;
    int32_t next_state;
    char write_symbol;
    char move;
};

extern Transition current;
extern Transition *rule_list;

// Changes to the rule list since the program started (each insertion, each
// release): an index built from the list knows the count it saw, so that a
// later change cannot go unnoticed.
extern long rule_count;

static inline int rule_is_termination(int32_t state) {
    return state == STATE_FINAL || state == STATE_EMPTY_SET || state == STATE_TAPE_LIMIT ||
           state == STATE_OUT_OF_MEMORY;
}

int rule_list_init(void);
int rule_insert(Transition t);
void rule_list_free(void);

// The first rule in rule_list for the state and the symbol, or null.
const Transition *rule_find(int32_t state, char symbol);

// The lookup of a whole record: the rule's next state goes into state, and
// write_symbol and move are replaced; no rule gives STATE_EMPTY_SET.
Transition rule_lookup(Transition t);

#endif
