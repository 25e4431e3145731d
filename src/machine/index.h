// The run's index of the rules: built once from rule_list before a run, a
// table of rows, one row per state, each entry holding all that a step
// needs: the written symbol, the move, and where the next state's row is.
// An entry found for a state and a symbol is the rule that a scan of
// rule_list from its front would find. Without memory for the index a run
// scans rule_list instead.
#ifndef DORVEX_INDEX_H
#define DORVEX_INDEX_H

#include <cstdint>

#include "rules/rules.h"

// The entry for one state and one symbol: what the rule for them writes and
// how it moves, and its target, which says where the machine goes next.
// The target is the number of the next state's row in index_table; or, for
// a rule into a termination code, the code itself read as an unsigned
// number, so that every target at least INDEX_FIRST_CODE ends the run. A
// missing rule and a rule into the empty set both have the target
// INDEX_NO_RULE. lo and last are the next row's first symbol and its number
// of symbols less one, so that a step can check the range of a compact row
// without reading its header.
//
// A row is laid out as a header entry and then one entry per symbol:
//   index_table[row - 1]         the header: target holds the row's state,
//                                lo and last the row's range of symbols
//   index_table[row + s - lo]    the entry for symbol s, lo <= s <= lo + last
// A dense row has lo 0 and last 255.
struct IndexEntry {
    uint32_t target;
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
    return (int32_t)index_table[row - 1].target; // the row's header
}

#endif
