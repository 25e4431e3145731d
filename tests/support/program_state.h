// The program's globals for the tests that work on them in process: a fresh
// start (options at their defaults, no allocation seams, both Stacks made,
// an empty rule list) and the check that release_all gave back every cell.
#ifndef DORVEX_TEST_PROGRAM_STATE_H
#define DORVEX_TEST_PROGRAM_STATE_H

#include <gtest/gtest.h>

#include "driver/options.h"
#include "platform/membudget.h"
#include "rules/rules.h"
#include "tape/tape.h"

// Start afresh; returns the pool's live count before, for program_released.
inline long program_fresh(void) {
    options_reset();
    mem_fail_cell_at = mem_fail_rule_at = 0;
    mem_fail_persist = 0;
    long live = node_pool.live;
    EXPECT_EQ(stack_init(&tape_left), 1);
    EXPECT_EQ(stack_init(&tape_right), 1);
    rule_list_init();
    return live;
}

// Release everything (unless done already) and check that nothing is left.
inline void program_released(long live, bool release = true) {
    mem_fail_cell_at = mem_fail_rule_at = 0;
    if (release) release_all();
    EXPECT_EQ(node_pool.live, live) << "cells not given back";
    options_reset();
}

#endif
