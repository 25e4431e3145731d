// The node pool of the tape: StackNodes carved from large blocks and given
// back to a free list, so that taking or giving one costs a few
// instructions. Every block is charged to the memory budget. The node is the
// Stack's (stack.h), which includes this file once StackNode is complete:
// include stack.h, not this file.
#ifndef DORVEX_POOL_H
#define DORVEX_POOL_H

#include "platform/membudget.h"

struct NodePool {
    StackNode *free_list;
    StackNode *next_fresh; // first never-used node of the newest block
    StackNode *end_fresh;
    void *blocks; // chain of blocks, newest first
    long live;    // nodes taken and not given back
};

extern NodePool node_pool;

StackNode *node_take_slow(void);

// A node, or null when the budget is spent (or the test seam says so).
static inline StackNode *node_take(void) {
    if (mem_fail_cell_at > 0 && --mem_fail_cell_at == 0) {
        mem_fail_cell_at = mem_fail_persist; // 1: the next one fails as well
        return nullptr;
    }
    StackNode *n = node_pool.free_list;
    if (n) {
        node_pool.free_list = n->next;
        node_pool.live++;
        return n;
    }
    if (node_pool.next_fresh != node_pool.end_fresh) {
        node_pool.live++;
        return node_pool.next_fresh++;
    }
    return node_take_slow();
}

static inline void node_give(StackNode *n) {
    n->next = node_pool.free_list;
    node_pool.free_list = n;
    node_pool.live--;
}

// Free the pool's blocks if no node is taken; otherwise do nothing.
void node_pool_release(void);

#endif
