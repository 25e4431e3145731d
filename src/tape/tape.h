// The tape: two Stacks, one each side of the head. tape_left holds the cells
// left of the head, the nearest first; tape_right the cell under the head,
// then the cells to its right. Also the tape file, the tape copy and the
// release of everything the program holds.
#ifndef DORVEX_TAPE_H
#define DORVEX_TAPE_H

#include "stack.h"

extern Stack tape_left;
extern Stack tape_right;

int load_tape(const char *path);
int rewind_tape(void);
int show_tape(void);
int save_tape(const char *path);
void release_all(void);

#endif
