// The index against the scan of the rule list, entry by entry: in both of
// its forms, for state numbers that are consecutive, far apart, random or
// negative, with rules that replace earlier ones, rules into the empty set
// and into the termination codes, and next states without rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "machine/loop.h"
#include "platform/membudget.h"

namespace {

// What a step would take from the index for (state, symbol), as a
// Transition; state STATE_EMPTY_SET for none.
template <class Form> Transition index_says(int32_t state, unsigned char symbol) {
    Transition t{};
    t.state = STATE_EMPTY_SET;
    IndexEntry entry;
    if (!index_enter(state, &entry)) return t;
    const IndexEntry found = Form::find(index_table, entry, symbol), *e = &found;
    if (e->target == INDEX_NO_RULE) return t;
    t.state = e->target >= INDEX_FIRST_CODE ? (int32_t)e->target : Form::state(e->target);
    t.write_symbol = e->write_symbol;
    t.move = e->move;
    // The entry must lead into the next state's row as entering it does.
    IndexEntry into;
    if (e->target < INDEX_FIRST_CODE && index_enter(t.state, &into)) {
        EXPECT_EQ(into.target, e->target);
        EXPECT_EQ(into.lo, e->lo);
        EXPECT_EQ(into.last, e->last);
    }
    return t;
}

template <class Form> void expect_index_is_the_scan(const std::vector<int32_t> &states) {
    for (int32_t s : states) {
        for (int sym = 0; sym < 256; sym++) {
            const Transition *r = rule_find(s, (char)sym);
            Transition got = index_says<Form>(s, (unsigned char)sym);
            if (!r || r->next_state == STATE_EMPTY_SET) {
                ASSERT_EQ(got.state, STATE_EMPTY_SET) << s << "," << sym;
                continue;
            }
            ASSERT_EQ(got.state, r->next_state) << s << "," << sym;
            ASSERT_EQ(got.write_symbol, r->write_symbol);
            ASSERT_EQ(got.move, r->move);
        }
    }
}

TEST(Index, AgreesWithTheScanOfTheList) {
    std::mt19937 rng(7);
    const struct {
        const char *name;
        int32_t (*state)(std::mt19937 &, int);
    } numberings[] = {
        {"consecutive", [](std::mt19937 &, int i) { return (int32_t)i; }},
        {"multiples of 2^20", [](std::mt19937 &, int i) { return (int32_t)((uint32_t)i << 20); }},
        {"random", [](std::mt19937 &g, int) { return (int32_t)g(); }},
        {"negative and codes", [](std::mt19937 &, int i) { return (int32_t)(-1 - i); }},
    };
    for (const auto &numbering : numberings) {
        SCOPED_TRACE(numbering.name);
        rule_list_init();
        std::vector<int32_t> states = {INITIAL_STATE};
        for (int i = 0; i < 40; i++) states.push_back(numbering.state(rng, i));
        for (int i = 0; i < 600; i++) {
            Transition t{};
            t.state = states[rng() % states.size()];
            t.symbol = (char)(rng() % 3 == 0 ? rng() % 256 : 'a' + rng() % 4);
            int pick = rng() % 10;
            t.next_state = pick == 0   ? STATE_EMPTY_SET - (int32_t)(rng() % 3) // a code
                           : pick == 1 ? (int32_t)rng()                         // no rules
                           : pick < 5  ? states.back() // the rule before's, as is common
                                       : states[rng() % states.size()];
            t.write_symbol = (char)(rng() % 256);
            t.move = "LRN"[rng() % 3];
            ASSERT_EQ(rule_insert(t), 1);
            if (!rule_is_termination(t.next_state)) states.push_back(t.next_state);
        }
        states.push_back(12345678); // named by no rule
        ASSERT_EQ(index_build(INDEX_DENSE), INDEX_DENSE);
        expect_index_is_the_scan<LoopDense>(states);
        ASSERT_EQ(index_build(INDEX_COMPACT), INDEX_COMPACT);
        expect_index_is_the_scan<LoopCompact>(states);
        EXPECT_TRUE(index_fresh());
        Transition more{};
        more.move = 'N';
        ASSERT_EQ(rule_insert(more), 1);
        EXPECT_FALSE(index_fresh()) << "a rule inserted after the build must show";
        index_build(0);
        rule_list_free();
        EXPECT_FALSE(index_fresh()) << "a released rule list must show";
        index_free();
        EXPECT_EQ(index_form, INDEX_NONE);
    }
}

} // namespace
