// The tape: two Stacks, one each side of the head. tape_left holds the cells
// left of the head, the nearest first; tape_right the cell under the head,
// then the cells to its right. Also the tape file, the tape copy and the
// release of everything the program holds.
#ifndef DORVEX_TAPE_H
#define DORVEX_TAPE_H

#include <cstdint>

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

// A file that the tape copy never replaces (the function file), or null: a
// copy path that names it fails as one that cannot be opened.
extern const char *save_keep_path;

int load_tape(const char *path);
int rewind_tape(void);
int show_tape(void);
int save_tape(const char *path);
void release_all(void);

#endif
