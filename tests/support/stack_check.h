// The one check of a Stack's invariants for the in-process tests: the end
// node linked to itself, the tail on the last element (the head node when
// the Stack is empty), and an end reached from the front.
#ifndef DORVEX_TEST_STACK_CHECK_H
#define DORVEX_TEST_STACK_CHECK_H

#include <gtest/gtest.h>

#include <string>

#include "tape/stack.h"

// The symbols of s from its front, after checking its links; name says which
// Stack a failure is about. More than limit elements count as a lost end.
inline std::string stack_checked(const Stack &s, const char *name, size_t limit = 100000) {
    std::string symbols;
    const StackNode *last = s.head;
    for (const StackNode *n = s.head->next; n != s.z; n = n->next) {
        if (symbols.size() >= limit) {
            ADD_FAILURE() << name << ": no end node after " << limit << " elements";
            break;
        }
        symbols += n->symbol;
        last = n;
    }
    EXPECT_EQ(s.z->next, s.z) << name << ": end node not linked to itself";
    EXPECT_EQ(s.tail, last) << name << ": tail is not the last element";
    EXPECT_EQ(s.tail->next, s.z) << name << ": the tail does not lead to the end node";
    EXPECT_EQ(stack_empty(&s), symbols.empty() ? 1 : 0) << name;
    return symbols;
}

#endif
