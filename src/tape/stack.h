// The symbol stack: a singly linked list of symbol bytes with a head node
// before the first element, an end node z after the last one (linked to
// itself) and a tail pointer, worked at its front as a stack and at its back
// as a queue. Nodes come from a pool of our own, one 16-byte node per cell.
#ifndef DORVEX_STACK_H
#define DORVEX_STACK_H

#include <cstddef>

#include "../platform/membudget.h"

struct StackNode {
    StackNode *next;
    char symbol;
};

struct Stack {
    StackNode *head; // before the first element; its symbol is never read
    StackNode *z;    // after the last element; z->next == z
    StackNode *tail; // the last element, or head when empty
};

// The node pool: nodes are carved from large blocks and given back to a free
// list, so taking or giving one costs a few instructions.
struct NodePool {
    StackNode *free_list;
    StackNode *next_fresh; // first never-used node of the newest block
    StackNode *end_fresh;
    void *blocks; // chain of blocks, newest first
    long live;    // nodes taken and not given back
};

extern NodePool node_pool;

StackNode *node_take_slow(void);

static inline StackNode *node_take(void) {
    if (mem_fail_cell_at > 0 && --mem_fail_cell_at == 0) return nullptr;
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

// Free the pool's blocks; only when no node is taken.
void node_pool_release(void);

int stack_init(Stack *s);
void stack_destroy(Stack *s);

static inline int stack_empty(const Stack *s) { return s->head->next == s->z; }

static inline char stack_top(const Stack *s) { return s->head->next->symbol; }

static inline int stack_push(Stack *s, char symbol) {
    StackNode *n = node_take();
    if (!n) return 0;
    n->symbol = symbol;
    n->next = s->head->next;
    s->head->next = n;
    if (s->tail == s->head) s->tail = n;
    return 1;
}

static inline int stack_append(Stack *s, char symbol) {
    StackNode *n = node_take();
    if (!n) return 0;
    n->symbol = symbol;
    n->next = s->z;
    s->tail->next = n;
    s->tail = n;
    return 1;
}

static inline char stack_pop(Stack *s) {
    StackNode *n = s->head->next;
    char symbol = n->symbol;
    s->head->next = n->next;
    if (s->tail == n) s->tail = s->head;
    node_give(n);
    return symbol;
}

// Move the first element of from, node and all, to the front of to: a pop
// and a push that cannot fail. from must not be empty.
static inline void stack_move(Stack *from, Stack *to) {
    StackNode *n = from->head->next;
    from->head->next = n->next;
    if (from->tail == n) from->tail = from->head;
    n->next = to->head->next;
    to->head->next = n;
    if (to->tail == to->head) to->tail = n;
}

#endif
