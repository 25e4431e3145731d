// The execution loop in process: it keeps the cell under the head and the
// front of tape_left to itself during the run, and the Stacks' tails only
// change at the ends of the tape. After every kind of end the two Stacks must
// be whole again: every cell in order, each tail on the last cell (or the
// head node when empty), each end node linked to itself; and the run's
// record, its message and the pool's count must be right.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "driver/flow.h"
#include "driver/options.h"
#include "machine/index.h"
#include "machine/machine.h"
#include "platform/membudget.h"
#include "rules/rules.h"
#include "support/function_file.h"
#include "support/harness.h"
#include "support/program_state.h"
#include "support/run_texts.h"
#include "support/stack_check.h"
#include "tape/tape.h"

namespace {

using run_texts::End;

// The cells of a Stack from its front, checking its links on the way.
std::string cells_checked(const Stack &s, const char *name) { return stack_checked(s, name, 1000); }

struct Case {
    const char *name;
    bool linear;
    std::string tape;
    std::vector<Rule> rules;
    long fail_cell; // the n-th cell taken during the run fails; 0 none
    // Expected:
    std::string left;  // tape_left from its front (the nearest cell first)
    std::string right; // tape_right from the cell under the head
    int32_t state;
    char symbol;
    End end;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

const std::vector<Case> cases = {
    {"LeftEndGrows",
     false,
     "a",
     {{0, 'a', 1, 'b', 'L'}, {1, '*', -1, 'c', 'N'}},
     0,
     "",
     "cb",
     -1,
     'c',
     End::FINAL},
    {"RightEndGrowsThenLeftEmptiesAgain",
     false,
     "a",
     {{0, 'a', 1, 'b', 'R'}, {1, '*', -1, 'c', 'L'}},
     0,
     "",
     "bc",
     -1,
     'b',
     End::FINAL},
    // Over the left end and back, then past the right end: both tails move.
    {"ZigZagOverBothEnds",
     false,
     "ab",
     {{0, 'a', 1, 'a', 'R'},
      {1, 'b', 2, 'b', 'L'},
      {2, 'a', 3, 'a', 'L'},
      {3, '*', 4, '*', 'R'},
      {4, 'a', 5, 'a', 'R'},
      {5, 'b', 6, 'b', 'R'},
      {6, '*', -1, '*', 'N'}},
     0,
     "ba*",
     "*",
     -1,
     '*',
     End::FINAL},
    {"LinearLeftEnd", true, "ab", {{0, 'a', 1, 'x', 'L'}}, 0, "", "xb", -3, 'x', End::TAPE_LIMIT},
    // Past the right end nothing is under the head: the symbol stays the one read.
    {"LinearRightEnd",
     true,
     "ab",
     {{0, 'a', 0, 'y', 'R'}, {0, 'b', 0, 'z', 'R'}},
     0,
     "zy",
     "",
     -3,
     'b',
     End::TAPE_LIMIT},
    {"LinearFinalLeavingTheTape",
     true,
     "a",
     {{0, 'a', -1, 'q', 'R'}},
     0,
     "q",
     "",
     -3,
     'a',
     End::TAPE_LIMIT},
    {"NoCellForTheLeftEnd",
     false,
     "a",
     {{0, 'a', 1, 'b', 'L'}},
     1,
     "",
     "b",
     -4,
     'b',
     End::OUT_OF_MEMORY},
    {"NoCellForTheRightEnd",
     false,
     "a",
     {{0, 'a', 1, 'b', 'R'}},
     1,
     "b",
     "",
     -4,
     'a',
     End::OUT_OF_MEMORY},
    {"SecondNewCellFails",
     false,
     "a",
     {{0, 'a', 0, 'b', 'R'}, {0, '*', 0, 'c', 'R'}},
     2,
     "cb",
     "",
     -4,
     '*',
     End::OUT_OF_MEMORY},
    {"RuleIntoTapeLimitCompletesTheStep",
     false,
     "a",
     {{0, 'a', -3, 'b', 'R'}},
     0,
     "b",
     "*",
     -3,
     '*',
     End::TAPE_LIMIT},
    {"RuleIntoOutOfMemoryCompletesTheStep",
     false,
     "ab",
     {{0, 'a', -4, 'c', 'N'}},
     0,
     "",
     "cb",
     -4,
     'c',
     End::OUT_OF_MEMORY},
    {"NoRuleMidRun",
     false,
     "ab",
     {{0, 'a', -5, 'x', 'R'}, {-5, 'b', 1, 'y', 'R'}},
     0,
     "yx",
     "*",
     -2,
     '*',
     End::EMPTY_SET},
};

class Machine : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override { live_ = program_fresh(); }
    void TearDown() override { program_released(live_); }
    long live_ = 0;
};

// Run the machine with standard output captured.
// The run as the program flow makes it: the index it built is freed after it.
std::string run_captured() {
    std::string out = harness::capture_stdout(run_machine);
    index_free();
    return out;
}

int insert_rule(const Rule &r) { return rule_insert(transition_of(r)); }

TEST_P(Machine, StacksWholeAfterTheRun) {
    const Case &c = GetParam();
    options.opt_linear = c.linear;
    for (char b : c.tape) ASSERT_EQ(stack_append(&tape_right, b), 1);
    for (const Rule &r : c.rules) ASSERT_EQ(insert_rule(r), 1);
    current = Transition{};
    mem_fail_cell_at = c.fail_cell;
    std::string out = run_captured();
    EXPECT_EQ(out, run_texts::ending(run_texts::EN, c.end));
    EXPECT_EQ(cells_checked(tape_left, "tape_left"), c.left);
    EXPECT_EQ(cells_checked(tape_right, "tape_right"), c.right);
    EXPECT_EQ(current.state, c.state);
    EXPECT_EQ(current.symbol, c.symbol);
    EXPECT_EQ(current.next_state, 0) << "the run must not touch next_state";
    // A run that found no rule leaves the last applied rule's symbol and move.
    if (c.end == End::EMPTY_SET) {
        EXPECT_EQ((unsigned char)current.write_symbol, c.rules.back().write_symbol)
            << "the last rule applied";
        EXPECT_EQ(current.move, c.rules.back().move);
    }
}

INSTANTIATE_TEST_SUITE_P(Machine, Machine, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case> &i) { return i.param.name; });

// A run changes nothing in the rule list: rule_lookup finds every state's
// rules after it as before, the states the run passed through and others.
TEST(MachineLookup, LookupsAfterARunFindEveryRule) {
    options_reset();
    ASSERT_EQ(stack_init(&tape_left), 1);
    ASSERT_EQ(stack_init(&tape_right), 1);
    rule_list_init();
    ASSERT_EQ(stack_append(&tape_right, 'a'), 1);
    const Rule rules[] = {{0, 'a', 1, 'b', 'N'}, {1, 'b', -1, 'c', 'N'}, {2, 'b', 7, 'd', 'L'}};
    for (const Rule &r : rules) ASSERT_EQ(insert_rule(r), 1);
    current = Transition{};
    run_captured();
    EXPECT_EQ(current.state, -1);
    Transition t{};
    t.state = 2;
    t.symbol = 'b';
    t = rule_lookup(t);
    EXPECT_EQ(t.state, 7);
    EXPECT_EQ(t.write_symbol, 'd');
    t.state = 1;
    t = rule_lookup(t);
    EXPECT_EQ(t.state, -1);
    t.state = 0;
    t.symbol = 'b';
    EXPECT_EQ(rule_lookup(t).state, STATE_EMPTY_SET);
    release_all();
}

} // namespace
