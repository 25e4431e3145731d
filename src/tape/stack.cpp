// The symbol stack's sentinels; the rest of it is inline in stack.h.
#include "tape/stack.h"

int stack_init(Stack *s) {
    StackNode *head = node_take();
    StackNode *z = head ? node_take() : nullptr;
    if (!z) {
        if (head) node_give(head);
        node_pool_release(); // the block that head may have opened
        return 0;
    }
    head->next = z;
    z->next = z;
    s->head = head;
    s->z = z;
    s->tail = head;
    return 1;
}

void stack_destroy(Stack *s) {
    node_give(s->head);
    node_give(s->z);
    node_pool_release();
}
