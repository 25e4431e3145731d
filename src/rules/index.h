// The run's index of the rules: built once from rule_list before a run, a
// table of rows, one row per state, each entry holding all that a step
// needs: the written symbol, the move, and where the next state's row is.
// An entry found for a state and a symbol is the rule that a scan of
// rule_list from its front would find. Without memory for the index a run
// scans rule_list instead.
#ifndef DORVEX_INDEX_H
#define DORVEX_INDEX_H

#include <cstdint>

#include "rules.h"

// One (state, symbol). next is the next state's row, or a termination code
// as an unsigned number (every code is at least INDEX_FIRST_CODE); a missing
// rule, and a rule into the empty set, is INDEX_NO_RULE. lo and last give the
// next row's symbols (lo to lo + last) when the rows are compact.
struct IndexEntry {
    uint32_t next;
    char write_symbol;
    char move;
    uint8_t lo;
    uint8_t last;
};

enum : uint32_t {
    INDEX_FIRST_CODE = (uint32_t)STATE_OUT_OF_MEMORY,
    INDEX_NO_RULE = (uint32_t)STATE_EMPTY_SET,
};

// How the rows are kept: dense rows hold all 256 symbols; compact rows only
// the range of symbols their state's rules use.
enum { INDEX_NONE, INDEX_DENSE, INDEX_COMPACT };

extern IndexEntry *index_table; // row r's entries start at index_table[r]
extern int index_form;

// Build the index from rule_list (replacing one built before). Returns the
// form; INDEX_NONE when its memory cannot be had, and the run then scans.
// The form asked for is taken if it fits, or 0 to let the index choose.
int index_build(int form);

void index_free(void);

// 1 while the index was built from the rule list as it is now.
int index_fresh(void);

// An entry that leads into the state's row, as a rule into it would; 0 if
// the rules name no such state.
int index_enter(int32_t state, IndexEntry *e);

// The state whose row starts at row.
static inline int32_t index_state_of(uint32_t row) {
    return (int32_t)index_table[row - 1].next; // the row's header
}

// The first rule in rule_list for the state and the symbol, or null: the
// lookup without the index.
const Transition *rule_find(int32_t state, char symbol);

// The lookup of a whole record: the rule's next state goes into state, and
// write_symbol and move are replaced; no rule gives STATE_EMPTY_SET.
Transition rule_lookup(Transition t);

#endif
