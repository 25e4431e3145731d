// The symbol stack: a singly linked list of symbol bytes with a head node
// before the first element, an end node z after the last one (linked to
// itself) and a tail pointer, worked at its front as a stack and at its back
// as a queue. Nodes come from the tape's pool, one 16-byte node per cell.
#ifndef DORVEX_STACK_H
#define DORVEX_STACK_H

// One cell: the symbol and the link toward the Stack's end.
struct StackNode {
    StackNode *next;
    char symbol;
};

// The pool needs the complete node for its inline take and give.
#include "tape/pool.h"

struct Stack {
    StackNode *head; // before the first element; its symbol is never read
    StackNode *z;    // after the last element; z->next == z
    StackNode *tail; // the last element, or head when empty
};

// 1, or 0 without memory; a failed init holds nothing, the pool included.
int stack_init(Stack *s);

// Free the sentinels of an empty Stack; the pool goes once no node is left.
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

#endif
