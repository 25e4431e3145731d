// The run's index: rows built from rule_list by sorting the states the rules
// name, so that no choice of state numbers can slow the build down; and the
// scan of rule_list that finds a rule without it.
#include "machine/index.h"

#include <cstring>

#include "platform/membudget.h"

IndexEntry *index_table = nullptr;
int index_form = INDEX_NONE;

struct IndexState {
    uint32_t state;
    uint32_t row;
};

static size_t index_size = 0;              // entries in index_table
static IndexState *index_states = nullptr; // every state with a row, by number
static size_t index_state_count = 0;
static long index_count = -1; // rule_count when the index was built

// Rows up to this many bytes in all are kept dense: small enough to stay in
// the cache, where a lookup without a range check is the fastest.
static const size_t INDEX_DENSE_BYTES = 64 * 1024;

// The rules and the states they name, as the build sorts them: ref is a
// rule's number in the list times two, plus one where the key is the rule's
// next state rather than its own.
struct SortRec {
    uint32_t key;
    uint32_t ref;
};

static void *idx_alloc(size_t count, size_t size) {
    if (count > SIZE_MAX / size) return nullptr;
    return mem_alloc(count * size);
}

// Up to this many records, as in a batch of small machines, an insertion
// sort (stable, and without the C++ library, which dorvex does not load).
static const size_t IDX_SMALL_SORT = 256;

// Stable sort by key, in passes of 16 bits; a pass whose digit is the same
// for all is left out. The result is back in rec. Our own rather than
// std::sort: on the 2,000,001 records of a 1,000,000-rule file it takes
// 30 to 60 ms where std::sort takes 120 to 300 ms, and such a load must
// stay under a second.
static int idx_sort(SortRec *rec, SortRec *tmp, size_t n) {
    if (n <= IDX_SMALL_SORT) { // the counts of the passes would cost more than the records
        for (size_t i = 1; i < n; i++) {
            SortRec r = rec[i];
            size_t k = i;
            for (; k > 0 && rec[k - 1].key > r.key; k--) rec[k] = rec[k - 1];
            rec[k] = r;
        }
        return 1;
    }
    size_t *count = (size_t *)idx_alloc(65536, sizeof(size_t));
    if (!count) return 0;
    SortRec *from = rec, *to = tmp;
    for (int shift = 0; shift < 32; shift += 16) {
        memset(count, 0, 65536 * sizeof(size_t));
        for (size_t i = 0; i < n; i++) count[(from[i].key >> shift) & 0xFFFF]++;
        if (n == 0 || count[(from[0].key >> shift) & 0xFFFF] == n) continue;
        size_t pos = 0;
        for (size_t d = 0; d < 65536; d++) {
            size_t c = count[d];
            count[d] = pos;
            pos += c;
        }
        for (size_t i = 0; i < n; i++) to[count[(from[i].key >> shift) & 0xFFFF]++] = from[i];
        SortRec *t = from;
        from = to;
        to = t;
    }
    if (from != rec) memcpy(rec, from, n * sizeof(SortRec));
    mem_free(count, 65536 * sizeof(size_t));
    return 1;
}

// One state's recs, rec[from] to rec[to - 1]: the range of symbols its rules
// use (lo 0 and last 0 when it has none).
static void idx_range(const SortRec *rec, size_t from, size_t to, Transition **rule, unsigned *lo,
                      unsigned *last) {
    unsigned low = 255, high = 0;
    for (size_t k = from; k < to; k++) {
        if (rec[k].ref & 1) continue;
        unsigned s = (unsigned char)rule[rec[k].ref >> 1]->symbol;
        if (s < low) low = s;
        if (s > high) high = s;
    }
    *lo = low <= high ? low : 0;
    *last = low <= high ? high - low : 0;
}

static size_t idx_group_end(const SortRec *rec, size_t from, size_t n) {
    size_t to = from + 1;
    while (to < n && rec[to].key == rec[from].key) to++;
    return to;
}

// Lay out the rows: each state's header and its entries, all without a rule
// yet; next_row[i] becomes the row of rule i's next state.
static void idx_lay_rows(const SortRec *rec, size_t n, Transition **rule, size_t rules,
                         uint32_t *next_row) {
    size_t pos = 0, g = 0;
    for (size_t from = 0, to; from < n; from = to, g++) {
        to = idx_group_end(rec, from, n);
        unsigned lo, last;
        idx_range(rec, from, to, rule, &lo, &last);
        if (index_form == INDEX_DENSE) lo = 0, last = 255;
        IndexEntry none = {INDEX_NO_RULE, 0, 0, 0, 0};
        index_table[pos] = IndexEntry{rec[from].key, 0, 0, (uint8_t)lo, (uint8_t)last};
        for (unsigned i = 0; i <= last; i++) index_table[pos + 1 + i] = none;
        uint32_t row = (uint32_t)(pos + 1);
        index_states[g] = IndexState{rec[from].key, row};
        for (size_t k = from; k < to; k++)
            if ((rec[k].ref & 1) && (rec[k].ref >> 1) < rules) next_row[rec[k].ref >> 1] = row;
        pos += 2 + last;
    }
}

// Fill the entries. Within a state the recs stand in list order, so going
// backwards the rule that stands first in the list is written last and wins.
static void idx_fill_rows(const SortRec *rec, size_t n, Transition **rule,
                          const uint32_t *next_row) {
    size_t g = 0;
    for (size_t from = 0, to; from < n; from = to, g++) {
        to = idx_group_end(rec, from, n);
        uint32_t row = index_states[g].row;
        unsigned lo = index_table[row - 1].lo;
        for (size_t k = to; k-- > from;) {
            if (rec[k].ref & 1) continue;
            const Transition *r = rule[rec[k].ref >> 1];
            IndexEntry *e = &index_table[row + (unsigned char)r->symbol - lo];
            if (r->next_state == STATE_EMPTY_SET) {
                *e = IndexEntry{INDEX_NO_RULE, 0, 0, 0, 0};
                continue;
            }
            uint32_t next = rule_is_termination(r->next_state) ? (uint32_t)r->next_state
                                                               : next_row[rec[k].ref >> 1];
            const IndexEntry *h = next < INDEX_FIRST_CODE ? &index_table[next - 1] : e;
            *e = IndexEntry{next, r->write_symbol, r->move, h->lo, h->last};
        }
    }
}

// The form and the size of the table for the sorted recs; INDEX_NONE if the
// rows would not fit the 32-bit row numbers.
static int idx_choose(const SortRec *rec, size_t n, Transition **rule, int want, size_t *groups) {
    size_t compact = 0, g = 0;
    for (size_t from = 0, to; from < n; from = to, g++) {
        to = idx_group_end(rec, from, n);
        unsigned lo, last;
        idx_range(rec, from, to, rule, &lo, &last);
        compact += 2 + last;
    }
    *groups = g;
    size_t dense = g * 257;
    if (want == 0)
        want = dense * sizeof(IndexEntry) <= INDEX_DENSE_BYTES ? INDEX_DENSE : INDEX_COMPACT;
    index_size = want == INDEX_DENSE ? dense : compact;
    if (index_size >= INDEX_FIRST_CODE) return INDEX_NONE;
    return want;
}

// Give the table and the state list their memory; 0 without it.
static int idx_take_rows(size_t groups) {
    index_table = (IndexEntry *)idx_alloc(index_size, sizeof(IndexEntry));
    index_states = (IndexState *)idx_alloc(groups, sizeof(IndexState));
    index_state_count = groups;
    if (index_table && index_states) return 1;
    index_free();
    return 0;
}

// Every rule once as its own state, once as its next state (unless that is a
// termination code, or the next state of the rule before it in the list,
// which rules for one state often share: next_row says so with
// IDX_AS_BEFORE), and the initial state, which every run enters.
static const uint32_t IDX_AS_BEFORE = UINT32_MAX;

static size_t idx_collect(SortRec *rec, Transition **rule, size_t rules, uint32_t *next_row) {
    size_t n = 0, i = 0;
    for (Transition *r = rule_list; r; r = r->next, i++) {
        rule[i] = r;
        rec[n++] = SortRec{(uint32_t)r->state, (uint32_t)(i << 1)};
        next_row[i] = 0;
        if (rule_is_termination(r->next_state)) continue;
        if (i > 0 && rule[i - 1]->next_state == r->next_state)
            next_row[i] = IDX_AS_BEFORE;
        else
            rec[n++] = SortRec{(uint32_t)r->next_state, (uint32_t)(i << 1 | 1)};
    }
    rec[n++] = SortRec{(uint32_t)INITIAL_STATE, (uint32_t)(rules << 1 | 1)};
    return n;
}

// The rows of the next states that a rule shares with the rule before it.
static void idx_rows_as_before(uint32_t *next_row, size_t rules) {
    for (size_t i = 1; i < rules; i++)
        if (next_row[i] == IDX_AS_BEFORE) next_row[i] = next_row[i - 1];
}

int index_build(int want) {
    index_free();
    if (mem_fail_index) return INDEX_NONE;
    size_t rules = 0;
    for (Transition *r = rule_list; r; r = r->next) rules++;
    if (rules >= (UINT32_MAX >> 1)) return INDEX_NONE;
    size_t most = 2 * rules + 1;
    Transition **rule = (Transition **)idx_alloc(rules + 1, sizeof(Transition *));
    SortRec *rec = (SortRec *)idx_alloc(most, sizeof(SortRec));
    SortRec *tmp = (SortRec *)idx_alloc(most, sizeof(SortRec));
    uint32_t *next_row = (uint32_t *)idx_alloc(rules + 1, sizeof(uint32_t));
    int form = INDEX_NONE;
    if (rule && rec && tmp && next_row) {
        size_t n = idx_collect(rec, rule, rules, next_row), groups = 0;
        if (idx_sort(rec, tmp, n)) form = idx_choose(rec, n, rule, want, &groups);
        if (form != INDEX_NONE && !idx_take_rows(groups)) form = INDEX_NONE;
        if (form != INDEX_NONE) {
            index_form = form;
            idx_lay_rows(rec, n, rule, rules, next_row);
            idx_rows_as_before(next_row, rules);
            idx_fill_rows(rec, n, rule, next_row);
            index_count = rule_count;
        }
    }
    mem_free(rule, (rules + 1) * sizeof(Transition *));
    mem_free(rec, most * sizeof(SortRec));
    mem_free(tmp, most * sizeof(SortRec));
    mem_free(next_row, (rules + 1) * sizeof(uint32_t));
    return form;
}

void index_free(void) {
    mem_free(index_table, index_size * sizeof(IndexEntry));
    mem_free(index_states, index_state_count * sizeof(IndexState));
    index_table = nullptr;
    index_states = nullptr;
    index_size = index_state_count = 0;
    index_form = INDEX_NONE;
    index_count = -1;
}

int index_fresh(void) { return index_form != INDEX_NONE && index_count == rule_count; }

int index_enter(int32_t state, IndexEntry *e) {
    size_t lo = 0, hi = index_state_count;
    while (lo < hi) { // the first state not below state
        size_t mid = lo + (hi - lo) / 2;
        if (index_states[mid].state < (uint32_t)state)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == index_state_count || index_states[lo].state != (uint32_t)state) return 0;
    uint32_t row = index_states[lo].row;
    *e = IndexEntry{row, 0, 0, index_table[row - 1].lo, index_table[row - 1].last};
    return 1;
}
