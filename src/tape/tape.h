// The tape: two Stacks, one each side of the head. tape_left holds the cells
// left of the head, the nearest first; tape_right the cell under the head,
// then the cells to its right. Also the tape file, the tape copy and the
// release of everything the program holds.
#ifndef DORVEX_TAPE_H
#define DORVEX_TAPE_H

#include <cstdint>
#include <cstdio>

#include "tape/stack.h"

extern Stack tape_left;
extern Stack tape_right;

// The number of cells on the tape, and of those that hold symbol.
int64_t tape_cell_count(void);
int64_t tape_symbol_count(char symbol);

// The leftmost cell, while the head stands on it and tape_left is empty
// (before a run): the cells follow by node next up to tape_cells_end().
static inline const StackNode *tape_first_cell(void) { return tape_right.head->next; }
static inline const StackNode *tape_cells_end(void) { return tape_right.z; }

// The cell under the head, while there is one (tape_right is not empty).
static inline char tape_at_head(void) { return tape_right.head->next->symbol; }
static inline void tape_set_at_head(char symbol) { tape_right.head->next->symbol = symbol; }

// A walk outward from the head along one side: TAPE_RIGHT from the cell
// under the head to the rightmost, TAPE_LEFT from the nearest cell left of
// it to the leftmost.
enum { TAPE_LEFT, TAPE_RIGHT };
struct TapeWalk {
    const StackNode *at, *end;
};
static inline TapeWalk tape_walk(int side) {
    const Stack *s = side == TAPE_RIGHT ? &tape_right : &tape_left;
    return TapeWalk{s->head->next, s->z};
}
static inline int tape_walk_more(const TapeWalk *w) { return w->at != w->end; }
static inline char tape_walk_next(TapeWalk *w) {
    char c = w->at->symbol;
    w->at = w->at->next;
    return c;
}

// A file that the tape copy never replaces (the function file), or null: a
// copy path that names it fails as one that cannot be opened.
extern const char *save_keep_path;

int load_tape(const char *path);
int rewind_tape(void);
int show_tape(void);
int save_tape(const char *path);
// The tape copy's frame for any writer of the cells: its messages, the kept
// file never replaced, the file replaced whole or not at all. put returns 1,
// 0 on a write error, -1 after a failure that needs no message of the copy.
int save_tape_with(const char *path, int (*put)(FILE *f));

// A copy that a program lets a signal stop, or null (dorvex's own copy
// always finishes): where save_stop() says so, or one of SIGINT, SIGTERM,
// SIGHUP and SIGQUIT waits blocked for the copy's end, the copy is given up
// at its next buffer (the old file kept, no new file left) and
// save_was_stopped is 1. Such a copy into a regular file is also refused at
// once, with the write error and before the file is opened, where it is
// longer than the file system's free space: save_bytes, where not 0, or the
// cells of the tape.
extern int (*save_stop)(void);
extern uint64_t save_bytes;
extern int save_was_stopped;
// One of those signals waits, blocked, and is not ignored.
int save_signal_waiting(void);
void release_all(void);

#endif
