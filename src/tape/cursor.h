// The head of a running machine: the cell under the head and the cell left
// of it, taken from the fronts of tape_right and tape_left and given back to
// them. Moves relink cells; only a blank cell added at an end of the tape
// can fail to be had. The Stacks' tails follow every move here, and nowhere
// else; their head nodes are out of date until tape_cursor_sync.
#ifndef DORVEX_CURSOR_H
#define DORVEX_CURSOR_H

#include "rules/rules.h"
#include "tape/tape.h"

struct TapeCursor {
    StackNode *cell;    // under the head; right_z when the head is past the right end
    StackNode *left;    // the nearest cell left of the head, or left_z
    StackNode *left_z;  // tape_left.z
    StackNode *right_z; // tape_right.z
};

// What a move did.
enum { TAPE_MOVED, TAPE_OFF_END, TAPE_NO_MEMORY };

// A new blank cell in front of next, or null without memory.
static inline StackNode *tape_blank_before(StackNode *next) {
    StackNode *blank = node_take();
    if (blank) {
        blank->symbol = BLANK_SYMBOL;
        blank->next = next;
    }
    return blank;
}

static inline TapeCursor tape_cursor_open(void) {
    return TapeCursor{tape_right.head->next, tape_left.head->next, tape_left.z, tape_right.z};
}

// Bring the Stacks up to date: after it they hold the tape as the cursor sees it.
static inline void tape_cursor_sync(const TapeCursor *c) {
    tape_right.head->next = c->cell;
    tape_left.head->next = c->left;
}

// One cell right. Past the right end a linear bounded head stays off the
// tape (tape_right empty); any other gets a new blank rightmost cell.
static inline int tape_cursor_right(TapeCursor *c, int linear) {
    StackNode *next = c->cell->next;
    if (c->left == c->left_z) tape_left.tail = c->cell; // the first cell left of the head
    c->cell->next = c->left;
    c->left = c->cell;
    c->cell = next;
    if (next != c->right_z) return TAPE_MOVED;
    tape_right.tail = tape_right.head;
    if (linear) return TAPE_OFF_END;
    StackNode *blank = tape_blank_before(c->right_z);
    if (!blank) return TAPE_NO_MEMORY;
    c->cell = tape_right.tail = blank;
    return TAPE_MOVED;
}

// One cell left. On the leftmost cell a linear bounded head stays; any
// other gets a new blank leftmost cell.
static inline int tape_cursor_left(TapeCursor *c, int linear) {
    if (c->left != c->left_z) {
        StackNode *next = c->left->next;
        if (next == c->left_z) tape_left.tail = tape_left.head; // the leftmost cell leaves
        c->left->next = c->cell;
        c->cell = c->left;
        c->left = next;
        return TAPE_MOVED;
    }
    if (linear) return TAPE_OFF_END;
    StackNode *blank = tape_blank_before(c->cell);
    if (!blank) return TAPE_NO_MEMORY;
    c->cell = blank;
    return TAPE_MOVED;
}

#endif
