#include "rules.h"

#include <cstdlib>
#include <cstring>

#include "../platform/membudget.h"

Transition current = {};
Transition *rule_list = nullptr;
Transition *rule_found = nullptr;

// State -> RuleTable, open addressing with linear probing; a null table
// marks a free slot. The capacity is a power of two, at most half full.
struct RuleSlot {
    int32_t state;
    RuleTable *table;
};

static RuleSlot *rule_slots = nullptr;
static size_t rule_capacity = 0;
static size_t rule_tables = 0;

static size_t rule_hash(int32_t state, size_t capacity) {
    return (size_t)(((uint32_t)state * 0x9E3779B1u) ^ ((uint32_t)state >> 16)) & (capacity - 1);
}

static RuleSlot *rule_slot(RuleSlot *slots, size_t capacity, int32_t state) {
    size_t i = rule_hash(state, capacity);
    while (slots[i].table && slots[i].state != state) i = (i + 1) & (capacity - 1);
    return &slots[i];
}

RuleTable *rule_table_find(int32_t state) {
    if (!rule_slots) return nullptr;
    return rule_slot(rule_slots, rule_capacity, state)->table;
}

static int rule_grow(void) {
    size_t capacity = rule_capacity ? rule_capacity * 2 : 64;
    RuleSlot *slots = (RuleSlot *)mem_alloc(capacity * sizeof(RuleSlot));
    if (!slots) return 0;
    memset(slots, 0, capacity * sizeof(RuleSlot));
    for (size_t i = 0; i < rule_capacity; i++)
        if (rule_slots[i].table) *rule_slot(slots, capacity, rule_slots[i].state) = rule_slots[i];
    mem_free(rule_slots, rule_capacity * sizeof(RuleSlot));
    rule_slots = slots;
    rule_capacity = capacity;
    return 1;
}

// The table of a state, created empty if it does not exist yet.
static RuleTable *rule_table_get(int32_t state) {
    RuleTable *tab = rule_table_find(state);
    if (tab) return tab;
    if ((rule_tables + 1) * 2 > rule_capacity && !rule_grow()) return nullptr;
    tab = (RuleTable *)mem_alloc(sizeof(RuleTable));
    if (!tab) return nullptr;
    memset(tab, 0, sizeof(RuleTable));
    RuleSlot *slot = rule_slot(rule_slots, rule_capacity, state);
    slot->state = state;
    slot->table = tab;
    rule_tables++;
    return tab;
}

// Give a state's view the symbols lo to hi - 1, which take in the old ones.
// 1, or 0 without memory (the view is unchanged).
static int rule_table_resize(RuleTable *tab, unsigned lo, unsigned hi) {
    RuleView *v = &tab->view;
    Transition **rule = (Transition **)mem_alloc((hi - lo) * sizeof(Transition *));
    if (!rule) return 0;
    memset(rule, 0, (hi - lo) * sizeof(Transition *));
    if (v->len) memcpy(rule + (v->lo - lo), v->rule, v->len * sizeof(Transition *));
    mem_free(v->rule, v->len * sizeof(Transition *));
    *v = RuleView{rule, lo, hi - lo};
    return 1;
}

// Widen a state's range of symbols to take symbol in. A range that must grow
// at least doubles (within the 256 symbols), so that a state whose rules come
// in symbol order is copied a few times only. 1, or 0 without memory.
static int rule_table_cover(RuleTable *tab, unsigned symbol) {
    const RuleView *v = &tab->view;
    if (symbol - v->lo < v->len) return 1;
    unsigned lo = symbol, hi = symbol + 1, want = 2 * v->len;
    if (v->len && symbol < v->lo) {
        hi = v->lo + v->len;
        if (hi - lo < want) lo = hi > want ? hi - want : 0;
    } else if (v->len) {
        lo = v->lo;
        if (hi - lo < want) hi = lo + want < 256 ? lo + want : 256;
    }
    return rule_table_resize(tab, lo, hi);
}

// Up to this many states the views of a run are widened: 2 KiB each.
static const size_t RULE_DENSE_STATES = 16384;
static Transition *rule_none[256]; // the view of a state without rules

RuleView rule_views_prepare(int *dense) {
    *dense = rule_tables <= RULE_DENSE_STATES;
    for (size_t i = 0; *dense && i < rule_capacity; i++)
        if (rule_slots[i].table && rule_slots[i].table->view.len < 256 &&
            !rule_table_resize(rule_slots[i].table, 0, 256))
            *dense = 0;
    for (Transition *r = rule_list; r; r = r->next) r->next_view = r->next_table->view;
    RuleView start = rule_view(rule_table_find(INITIAL_STATE));
    if (*dense && !start.rule) start = RuleView{rule_none, 0, 256};
    return start;
}

static void rule_table_free(RuleTable *tab) {
    if (!tab) return;
    mem_free(tab->view.rule, tab->view.len * sizeof(Transition *));
    mem_free(tab, sizeof(RuleTable));
}

int rule_list_init(void) {
    rule_list = nullptr;
    rule_found = nullptr;
    return 1;
}

int rule_insert(Transition t) {
    if (mem_fail_rule_at > 0 && --mem_fail_rule_at == 0) return 0;
    unsigned symbol = (unsigned char)t.symbol;
    RuleTable *from = rule_table_get(t.state);
    RuleTable *to = from && rule_table_cover(from, symbol) ? rule_table_get(t.next_state) : nullptr;
    Transition *node = to ? (Transition *)mem_alloc(sizeof(Transition)) : nullptr;
    if (!node) return 0; // a table made or widened here changes no lookup
    node->state = t.state;
    node->symbol = t.symbol;
    node->next_state = t.next_state;
    node->write_symbol = t.write_symbol;
    node->move = t.move;
    node->next_table = to;
    node->prev = nullptr;
    node->next = rule_list;
    if (rule_list) rule_list->prev = node;
    rule_list = node;
    from->view.rule[symbol - from->view.lo] = node; // the rule inserted last wins
    return 1;
}

void rule_list_free(void) {
    Transition *node = rule_list;
    while (node) {
        Transition *next = node->next;
        mem_free(node, sizeof(Transition));
        node = next;
    }
    for (size_t i = 0; i < rule_capacity; i++) rule_table_free(rule_slots[i].table);
    mem_free(rule_slots, rule_capacity * sizeof(RuleSlot));
    rule_slots = nullptr;
    rule_capacity = rule_tables = 0;
    rule_list = nullptr;
    rule_found = nullptr;
}
