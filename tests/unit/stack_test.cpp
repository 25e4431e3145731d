// The symbol stack: operation sequences checked against a model after every
// step (order, tail, sentinels), and allocation failures that must leave a
// Stack exactly as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/membudget.h"
#include "support/stack_check.h"
#include "tape/stack.h"

namespace {

// The element nodes from the front, walking next from the head node; fails
// the test if the walk does not reach z within limit nodes.
std::vector<StackNode *> nodes_of(const Stack &s, size_t limit = 1000) {
    std::vector<StackNode *> v;
    for (StackNode *n = s.head->next; n != s.z; n = n->next) {
        if (v.size() > limit) {
            ADD_FAILURE() << "the list does not reach its end node";
            break;
        }
        v.push_back(n);
    }
    return v;
}

// Every invariant of a Stack, and its content against the model.
void expect_stack(const Stack &s, const std::deque<char> &model, const std::string &where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(stack_checked(s, "the Stack", model.size() + 1),
              std::string(model.begin(), model.end()));
}

struct Op {
    char op; // 'p' push, 'a' append, 'o' pop, 't' top
    char symbol = 0;
};

struct Case {
    const char *name;
    std::vector<Op> ops;
    std::string seen; // what pop and top returned, in order
    bool empty_at_end;
};

const char B0 = '\0', B255 = (char)0xFF;

const Case cases[] = {
    {"nothing", {}, "", true},
    {"push is last in first out",
     {{'p', 'a'}, {'p', 'b'}, {'p', 'c'}, {'o'}, {'o'}, {'o'}},
     "cba",
     true},
    {"append is first in first out",
     {{'a', 'a'}, {'a', 'b'}, {'a', 'c'}, {'o'}, {'o'}, {'o'}},
     "abc",
     true},
    {"push and append mixed",
     {{'p', 'b'}, {'a', 'c'}, {'p', 'a'}, {'a', 'd'}, {'o'}, {'o'}, {'o'}, {'o'}},
     "abcd",
     true},
    {"push onto empty sets tail", {{'p', 'a'}, {'a', 'b'}, {'o'}, {'o'}}, "ab", true},
    {"popping the only element resets tail",
     {{'a', 'a'},
      {'o'},
      {'a', 'b'},
      {'a', 'c'},
      {'o'},
      {'p', 'x'},
      {'o'},
      {'o'},
      {'a', 'd'},
      {'o'}},
     "abxcd",
     true},
    {"pushed only element popped, then append",
     {{'p', 'a'}, {'o'}, {'a', 'b'}, {'p', 'c'}, {'o'}},
     "ac",
     false},
    {"bytes 0 and 255",
     {{'p', B0}, {'a', B255}, {'p', B255}, {'a', B0}, {'o'}, {'o'}, {'o'}, {'o'}},
     std::string{B255, B0, B255, B0},
     true},
    {"top leaves the stack unchanged",
     {{'a', 'a'}, {'t'}, {'a', 'b'}, {'t'}, {'t'}, {'o'}, {'t'}},
     "aaaab",
     false},
};

} // namespace

TEST(Stack, OperationSequences) {
    mem_fail_cell_at = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const long live = node_pool.live;
        Stack s;
        ASSERT_EQ(stack_init(&s), 1);
        std::deque<char> model;
        std::string seen;
        expect_stack(s, model, "after init");
        for (size_t i = 0; i < c.ops.size(); i++) {
            const Op &op = c.ops[i];
            switch (op.op) {
            case 'p':
                ASSERT_EQ(stack_push(&s, op.symbol), 1);
                model.push_front(op.symbol);
                break;
            case 'a':
                ASSERT_EQ(stack_append(&s, op.symbol), 1);
                model.push_back(op.symbol);
                break;
            case 'o':
                seen += stack_pop(&s);
                model.pop_front();
                break;
            case 't':
                seen += stack_top(&s);
                break;
            }
            expect_stack(s, model, "after op " + std::to_string(i));
            if (HasFailure()) return; // a broken list is not worked on further
        }
        EXPECT_EQ(seen, c.seen);
        EXPECT_EQ(stack_empty(&s), c.empty_at_end ? 1 : 0);
        while (!stack_empty(&s)) stack_pop(&s);
        stack_destroy(&s);
        EXPECT_EQ(node_pool.live, live) << "nodes not given back";
    }
}

// A failed push or append returns 0 and touches nothing: same sentinels,
// same tail, same nodes in the same order. The seam fails once only.
TEST(Stack, FailedInsertLeavesStackUnchanged) {
    mem_fail_cell_at = 0;
    const long live = node_pool.live;
    for (int filled = 0; filled <= 2; filled++) {
        for (char op : {'p', 'a'}) {
            SCOPED_TRACE(std::string("op ") + op + ", elements " + std::to_string(filled));
            Stack s;
            ASSERT_EQ(stack_init(&s), 1);
            std::deque<char> model;
            for (int i = 0; i < filled; i++) {
                ASSERT_EQ(stack_append(&s, (char)('a' + i)), 1);
                model.push_back((char)('a' + i));
            }
            const Stack before = s;
            const std::vector<StackNode *> nodes = nodes_of(s);
            const long live_before = node_pool.live;

            mem_fail_cell_at = 1;
            EXPECT_EQ(op == 'p' ? stack_push(&s, 'X') : stack_append(&s, 'X'), 0);
            EXPECT_EQ(mem_fail_cell_at, 0);
            EXPECT_EQ(memcmp(&s, &before, sizeof s), 0);
            EXPECT_EQ(nodes_of(s, nodes.size() + 1), nodes);
            EXPECT_EQ(node_pool.live, live_before);
            expect_stack(s, model, "after the failure");

            ASSERT_EQ(op == 'p' ? stack_push(&s, 'X') : stack_append(&s, 'X'), 1);
            op == 'p' ? model.push_front('X') : model.push_back('X');
            expect_stack(s, model, "the next insert works");
            while (!stack_empty(&s)) stack_pop(&s);
            stack_destroy(&s);
        }
    }
    EXPECT_EQ(node_pool.live, live);
}

// init takes two nodes: a failure of either returns 0, writes nothing into
// the Stack and keeps no node.
TEST(Stack, FailedInitLeavesStackAndPoolAsTheyWere) {
    for (long fail_at : {1L, 2L}) {
        SCOPED_TRACE("failing allocation " + std::to_string(fail_at));
        Stack s, before;
        memset(&s, 0x5A, sizeof s);
        before = s;
        const long live = node_pool.live;
        mem_fail_cell_at = fail_at;
        EXPECT_EQ(stack_init(&s), 0);
        EXPECT_EQ(mem_fail_cell_at, 0);
        EXPECT_EQ(memcmp(&s, &before, sizeof s), 0);
        EXPECT_EQ(node_pool.live, live);
        ASSERT_EQ(stack_init(&s), 1);
        expect_stack(s, {}, "init after the failure");
        stack_destroy(&s);
        EXPECT_EQ(node_pool.live, live);
    }
    mem_fail_cell_at = 0;
}
