// The tape cursor: moves across both ends of the tape, with and without a
// bound, must leave the two Stacks whole (order, tails, sentinels) once
// synced, and a blank cell that cannot be had must leave the tape as it was.
#include <gtest/gtest.h>

#include <string>

#include "platform/membudget.h"
#include "support/stack_check.h"
#include "tape/cursor.h"
#include "tape/tape.h"

namespace {

// The whole tape from the leftmost cell, '|' before the cell under the head;
// fails the test where a tail or a sentinel is wrong.
std::string tape_view(void) {
    std::string left = stack_checked(tape_left, "tape_left");
    return std::string(left.rbegin(), left.rend()) + "|" + stack_checked(tape_right, "tape_right");
}

class Cursor : public ::testing::Test {
  protected:
    void SetUp() override {
        mem_fail_cell_at = 0;
        ASSERT_EQ(stack_init(&tape_left), 1);
        ASSERT_EQ(stack_init(&tape_right), 1);
        rule_list_init();
        for (char b : std::string("ab")) ASSERT_EQ(stack_append(&tape_right, b), 1);
    }
    void TearDown() override {
        mem_fail_cell_at = 0;
        release_all();
        EXPECT_EQ(node_pool.live, 0) << "cells not given back";
    }
};

struct Move {
    char dir;
    int result;
    const char *tape; // after the move, synced
};

void play(const Move *moves, size_t n, int linear) {
    TapeCursor c = tape_cursor_open();
    for (size_t i = 0; i < n; i++) {
        SCOPED_TRACE("move " + std::to_string(i) + " " + moves[i].dir);
        int r = moves[i].dir == 'R' ? tape_cursor_right(&c, linear) : tape_cursor_left(&c, linear);
        EXPECT_EQ(r, moves[i].result);
        tape_cursor_sync(&c);
        EXPECT_EQ(tape_view(), moves[i].tape);
    }
}

TEST_F(Cursor, UnboundedAddsBlanksAtBothEnds) {
    const Move moves[] = {
        {'R', TAPE_MOVED, "a|b"},   {'R', TAPE_MOVED, "ab|*"},  {'L', TAPE_MOVED, "a|b*"},
        {'L', TAPE_MOVED, "|ab*"},  {'L', TAPE_MOVED, "|*ab*"}, {'R', TAPE_MOVED, "*|ab*"},
        {'R', TAPE_MOVED, "*a|b*"}, {'R', TAPE_MOVED, "*ab|*"}, {'R', TAPE_MOVED, "*ab*|*"},
    };
    play(moves, sizeof moves / sizeof *moves, 0);
}

TEST_F(Cursor, LinearStopsAtBothEnds) {
    const Move left[] = {{'L', TAPE_OFF_END, "|ab"}};
    play(left, 1, 1);
    const Move right[] = {{'R', TAPE_MOVED, "a|b"}, {'R', TAPE_OFF_END, "ab|"}};
    play(right, 2, 1);
}

TEST_F(Cursor, NoBlankCellLeavesTheTapeWhole) {
    const Move moves[] = {
        {'L', TAPE_NO_MEMORY, "|ab"}, {'R', TAPE_MOVED, "a|b"}, {'R', TAPE_NO_MEMORY, "ab|"}};
    TapeCursor c = tape_cursor_open();
    for (const Move &m : moves) {
        mem_fail_cell_at = m.result == TAPE_NO_MEMORY ? 1 : 0;
        int r = m.dir == 'R' ? tape_cursor_right(&c, 0) : tape_cursor_left(&c, 0);
        EXPECT_EQ(r, m.result);
        tape_cursor_sync(&c);
        EXPECT_EQ(tape_view(), m.tape);
    }
}

} // namespace
