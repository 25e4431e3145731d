// The rule list: lookups by state and symbol, the links of the list, failed
// insertions, and lookups that follow a change of state (through the rule
// found last as well as through a fresh search).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "machine/index.h"
#include "platform/membudget.h"
#include "rules/rules.h"
#include "support/function_file.h"

namespace {

Transition rule(int32_t state, unsigned char symbol, int32_t next_state, unsigned char write,
                char move) {
    return transition_of({state, symbol, next_state, write, move});
}

class RuleList : public ::testing::Test {
  protected:
    void SetUp() override {
        mem_fail_rule_at = 0;
        rule_list_init();
    }
    void TearDown() override {
        mem_budget = SIZE_MAX;
        mem_fail_rule_at = 0;
        rule_list_free();
        rule_list_init();
    }
    void insert(const std::vector<Transition> &rules) {
        for (const Transition &t : rules) ASSERT_EQ(rule_insert(t), 1);
    }
};

// What a node of the list holds, to compare a list before and after.
struct NodeView {
    Transition *node, *next, *prev;
    int32_t state, next_state;
    char symbol, write_symbol, move;
    bool operator==(const NodeView &o) const {
        return node == o.node && next == o.next && prev == o.prev && state == o.state &&
               next_state == o.next_state && symbol == o.symbol && write_symbol == o.write_symbol &&
               move == o.move;
    }
};

std::vector<NodeView> list_view() {
    std::vector<NodeView> v;
    for (Transition *n = rule_list; n && v.size() < 100; n = n->next)
        v.push_back(
            {n, n->next, n->prev, n->state, n->next_state, n->symbol, n->write_symbol, n->move});
    return v;
}

Transition *const MARK_NEXT = reinterpret_cast<Transition *>(0x1111);
Transition *const MARK_PREV = reinterpret_cast<Transition *>(0x2222);

// Look up (state, symbol) with the other fields holding marks that must come
// back unchanged, except write_symbol and move on a match.
Transition probe(int32_t state, char symbol) {
    Transition t = rule(state, symbol, 12345, 'q', 'Q');
    t.next = MARK_NEXT;
    t.prev = MARK_PREV;
    return rule_lookup(t);
}

const char B0 = '\0', B255 = (char)0xFF;

} // namespace

TEST_F(RuleList, LookupTable) {
    insert({
        rule(0, 'a', 1, 'x', 'R'), rule(0, 'a', 2, 'y', 'L'), // same pair: this one wins
        rule(0, 'b', STATE_FINAL, 'b', 'N'), rule(1, B0, 3, B255, 'R'), rule(1, B255, 4, B0, 'L'),
        rule(-5, 'a', -6, 'n', 'N'), rule(7, 'c', 7, 'd', 'R'), rule(7, 'c', 8, 'e', 'L'),
        rule(7, 'c', 9, 'f', 'N'), // the third of a pair wins too
    });
    struct Case {
        int32_t state;
        char symbol;
        int32_t want_state;
        char want_write, want_move; // 'q', 'Q': left as they were
    };
    const Case cases[] = {
        {0, 'a', 2, 'y', 'L'},
        {0, 'b', STATE_FINAL, 'b', 'N'},
        {1, 'a', STATE_EMPTY_SET, 'q', 'Q'}, // the symbol has a rule in state 0 only
        {0, 'c', STATE_EMPTY_SET, 'q', 'Q'}, // the state has rules, not for this symbol
        {2, 'a', STATE_EMPTY_SET, 'q', 'Q'}, // a state named only as a next state
        {99, 'a', STATE_EMPTY_SET, 'q', 'Q'},
        {1, B0, 3, B255, 'R'},
        {1, B255, 4, B0, 'L'},
        {0, B0, STATE_EMPTY_SET, 'q', 'Q'},
        {0, B255, STATE_EMPTY_SET, 'q', 'Q'},
        {1, 'A', STATE_EMPTY_SET, 'q', 'Q'},
        {-5, 'a', -6, 'n', 'N'},
        {5, 'a', STATE_EMPTY_SET, 'q', 'Q'},
        {7, 'c', 9, 'f', 'N'},
        {STATE_EMPTY_SET, 'a', STATE_EMPTY_SET, 'q', 'Q'},
    };
    // Twice: once after a fresh start, once after the other lookups, so that
    // whatever a lookup keeps for the next one cannot change a result.
    for (int round = 0; round < 2; round++) {
        for (const Case &c : cases) {
            SCOPED_TRACE("round " + std::to_string(round) + ", state " + std::to_string(c.state) +
                         ", symbol " + std::to_string((unsigned char)c.symbol));
            Transition r = probe(c.state, c.symbol);
            EXPECT_EQ(r.state, c.want_state);
            EXPECT_EQ(r.write_symbol, c.want_write);
            EXPECT_EQ(r.move, c.want_move);
            EXPECT_EQ(r.symbol, c.symbol);
            EXPECT_EQ(r.next_state, 12345);
            EXPECT_EQ(r.next, MARK_NEXT);
            EXPECT_EQ(r.prev, MARK_PREV);
        }
    }
}

TEST_F(RuleList, EmptyListFindsNothing) {
    for (int32_t state : {(int32_t)INITIAL_STATE, 1, -1}) {
        Transition r = probe(state, 'a');
        EXPECT_EQ(r.state, STATE_EMPTY_SET);
        EXPECT_EQ(r.symbol, 'a');
        EXPECT_EQ(r.write_symbol, 'q');
        EXPECT_EQ(r.move, 'Q');
        EXPECT_EQ(r.next_state, 12345);
    }
    rule_list_free(); // nothing to free
    EXPECT_EQ(rule_list, nullptr);
}

TEST_F(RuleList, LinksAfterThreeInserts) {
    Transition first = rule(1, 'a', 2, 'b', 'R'), second = rule(2, 'b', 3, 'c', 'L'),
               third = rule(3, 'c', STATE_FINAL, 'd', 'N');
    for (Transition *t : {&first, &second, &third}) t->next = t->prev = MARK_NEXT; // ignored
    insert({first, second, third});
    Transition *n3 = rule_list;
    ASSERT_NE(n3, nullptr);
    Transition *n2 = n3->next;
    ASSERT_NE(n2, nullptr);
    Transition *n1 = n2->next;
    ASSERT_NE(n1, nullptr);
    EXPECT_EQ(n1->next, nullptr);
    EXPECT_EQ(n3->prev, nullptr);
    EXPECT_EQ(n1->prev, n2);
    EXPECT_EQ(n2->prev, n3);
    for (Transition *n : {n1, n2, n3}) {
        EXPECT_NE(n, &first);
        EXPECT_NE(n, &second);
        EXPECT_NE(n, &third);
    }
    const Transition *want[] = {&third, &second, &first};
    const Transition *got[] = {n3, n2, n1};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(got[i]->state, want[i]->state);
        EXPECT_EQ(got[i]->symbol, want[i]->symbol);
        EXPECT_EQ(got[i]->next_state, want[i]->next_state);
        EXPECT_EQ(got[i]->write_symbol, want[i]->write_symbol);
        EXPECT_EQ(got[i]->move, want[i]->move);
    }
}

// A failed insert returns 0; the nodes, their links and every lookup stay as
// they were, whether the seam or a spent memory budget fails it. The
// smallest budget that an insert needs is found by bisection, each try on a
// list built afresh; one byte less must fail and change nothing.
TEST_F(RuleList, FailedInsertChangesNothing) {
    const std::vector<Transition> two = {rule(0, 'a', 1, 'x', 'R'), rule(1, 'b', 0, 'y', 'L')};
    auto rebuild = [&] {
        rule_list_free();
        rule_list_init();
        insert(two);
    };
    auto expect_lookups_unchanged = [] {
        Transition r = probe(0, 'a');
        EXPECT_EQ(r.state, 1);
        EXPECT_EQ(r.write_symbol, 'x');
        EXPECT_EQ(probe(1, 'b').state, 0);
        EXPECT_EQ(probe(9, 'a').state, STATE_EMPTY_SET);
        EXPECT_EQ(probe(1, 'c').state, STATE_EMPTY_SET);
    };
    // The insert of t with budget bytes on a fresh list of the two rules.
    auto insert_with = [&](const Transition &t, size_t budget) {
        rebuild();
        mem_budget = budget;
        int ok = rule_insert(t);
        mem_budget = SIZE_MAX;
        return ok;
    };
    const Transition attempts[] = {
        rule(0, 'a', 5, 'z', 'N'),   // would replace the rule for (0, 'a')
        rule(1, 'c', 0, 'z', 'N'),   // a new symbol of a known state
        rule(0, B255, 1, 'z', 'N'),  // a symbol far beyond the state's range
        rule(9, 'a', 10, 'z', 'N'),  // a new state leading into a new state
        rule(9, 'a', 0, 'z', 'N'),   // a new state leading into a known one
        rule(11, 'a', 11, 'z', 'N'), // a new state leading into itself
    };
    for (const Transition &t : attempts) {
        SCOPED_TRACE("rule for state " + std::to_string(t.state) + " into " +
                     std::to_string(t.next_state));
        rebuild();
        std::vector<NodeView> before = list_view();
        mem_fail_rule_at = 1;
        EXPECT_EQ(rule_insert(t), 0);
        EXPECT_EQ(mem_fail_rule_at, 0);
        EXPECT_TRUE(list_view() == before);
        expect_lookups_unchanged();

        size_t enough = 1 << 20, short_of = 0;
        ASSERT_EQ(insert_with(t, short_of), 0);
        ASSERT_EQ(insert_with(t, enough), 1);
        while (enough - short_of > 1) {
            size_t mid = short_of + (enough - short_of) / 2;
            (insert_with(t, mid) ? enough : short_of) = mid;
        }
        SCOPED_TRACE("the insert needs " + std::to_string(enough) + " bytes");
        EXPECT_GE(enough, sizeof(Transition));
        // One byte short, and no budget at all: nothing changes.
        rebuild();
        before = list_view();
        for (size_t budget : {enough - 1, size_t(0)}) {
            mem_budget = budget;
            EXPECT_EQ(rule_insert(t), 0) << "budget " << budget;
            mem_budget = SIZE_MAX;
            EXPECT_TRUE(list_view() == before);
            expect_lookups_unchanged();
        }
        // Just enough: the rule is in, first, and found.
        ASSERT_EQ(insert_with(t, enough), 1);
        EXPECT_EQ(rule_list->state, t.state);
        EXPECT_EQ(list_view().size(), 3u);
        Transition found = probe(t.state, t.symbol);
        EXPECT_EQ(found.state, t.next_state);
        EXPECT_EQ(found.write_symbol, 'z');
    }
    // The seam fails once: the insert after it works and wins.
    rebuild();
    const std::vector<NodeView> before = list_view();
    mem_fail_rule_at = 1;
    EXPECT_EQ(rule_insert(rule(0, 'a', 5, 'z', 'N')), 0);
    ASSERT_EQ(rule_insert(rule(0, 'a', 5, 'z', 'N')), 1);
    EXPECT_EQ(probe(0, 'a').state, 5);
    EXPECT_EQ(rule_list->next, before[0].node);
}

// The machine feeds each result back in: the state it got becomes the state
// it asks for. These lookups must agree with a fresh search every time.
TEST_F(RuleList, LookupAfterAStateChange) {
    insert({
        rule(0, 'a', 1, 'b', 'R'),
        rule(1, 'b', 0, 'a', 'L'),
        rule(1, 'c', 2, 'c', 'N'),
    });
    Transition t = rule(0, 'a', 0, 0, 0);
    for (int step = 0; step < 6; step++) { // 0 -> 1 -> 0 -> ...
        SCOPED_TRACE("step " + std::to_string(step));
        t = rule_lookup(t);
        if (step % 2 == 0) {
            ASSERT_EQ(t.state, 1);
            EXPECT_EQ(t.write_symbol, 'b');
        } else {
            ASSERT_EQ(t.state, 0);
            EXPECT_EQ(t.write_symbol, 'a');
        }
        t.symbol = t.write_symbol;
    }
    // Now in state 0 with 'a'; the rule found last led into state 0.
    t.symbol = 'c';
    EXPECT_EQ(rule_lookup(t).state, STATE_EMPTY_SET); // state 0 has no rule for 'c'
    t.state = 1;                                      // not where the last rule led
    t = rule_lookup(t);
    EXPECT_EQ(t.state, 2);
    EXPECT_EQ(t.move, 'N');
    // State 2 had no rules when the rule leading into it was inserted.
    t.symbol = 'c';
    EXPECT_EQ(rule_lookup(t).state, STATE_EMPTY_SET);
    ASSERT_EQ(rule_insert(rule(2, 'c', STATE_FINAL, 'e', 'R')), 1);
    t = rule_lookup(t);
    EXPECT_EQ(t.state, STATE_FINAL);
    EXPECT_EQ(t.write_symbol, 'e');
    // A rule inserted after a lookup replaces the one that lookup found.
    t = rule_lookup(rule(0, 'a', 0, 0, 0));
    ASSERT_EQ(t.state, 1);
    ASSERT_EQ(rule_insert(rule(1, 'b', 7, 'g', 'N')), 1);
    t.symbol = 'b';
    t = rule_lookup(t);
    EXPECT_EQ(t.state, 7);
    EXPECT_EQ(t.write_symbol, 'g');
    // And one for a state that did not exist when the last lookup ran.
    t.symbol = 'z';
    EXPECT_EQ(rule_lookup(t).state, STATE_EMPTY_SET);
    ASSERT_EQ(rule_insert(rule(7, 'z', 0, 'h', 'L')), 1);
    t = rule_lookup(t);
    EXPECT_EQ(t.state, 0);
    EXPECT_EQ(t.move, 'L');
}

// A list that was freed and emptied again keeps nothing of the old one, not
// even in what the last lookup found.
TEST_F(RuleList, FreedListLeavesNoRuleBehind) {
    insert({rule(0, 'a', 1, 'b', 'R'), rule(1, 'b', 1, 'c', 'R')});
    Transition t = rule_lookup(rule(0, 'a', 0, 0, 0));
    ASSERT_EQ(t.state, 1);
    rule_list_free();
    rule_list_init();
    EXPECT_EQ(rule_list, nullptr);
    t.symbol = 'b';
    EXPECT_EQ(rule_lookup(t).state, STATE_EMPTY_SET);
    EXPECT_EQ(probe(0, 'a').state, STATE_EMPTY_SET);
    insert({rule(1, 'b', 4, 'd', 'N')});
    EXPECT_EQ(rule_lookup(t).state, 4);
}
