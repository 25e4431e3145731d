// Console keyboard: single key presses from standard input, without echo and
// without waiting for Enter. On a terminal it switches to non-canonical mode
// for the life of the program and puts the terminal back on every way out;
// from a pipe or file every byte is one key press.
#ifndef DORVEX_KEYBOARD_H
#define DORVEX_KEYBOARD_H

// Enter raw mode when standard input is a terminal and install the handlers
// that restore it on signals. Safe to call more than once.
void kbd_open(void);

// Restore the terminal settings saved by kbd_open. Safe to call more than once.
void kbd_close(void);

// Is a key press waiting? Never waits. Reads at most one byte ahead.
int kbd_hit(void);

// The key press that kbd_hit reported (0 to 255).
int kbd_get(void);

// Block until input arrives. Returns 0 when the input has ended for good
// (end of file, hang-up, no standard input), 1 otherwise.
int kbd_block(void);

#endif
