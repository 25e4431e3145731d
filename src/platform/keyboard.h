// Console keyboard: single key presses from standard input, without echo and
// without waiting for Enter. On a terminal it switches to non-canonical mode
// before the files load (or, where a file is the terminal, from the first
// key it reads) and puts the terminal back on every way out;
// from a pipe or file every byte is one key press.
#ifndef DORVEX_KEYBOARD_H
#define DORVEX_KEYBOARD_H

#include <cstddef>

// Install the handlers that restore the terminal on signals, and make sure
// that unused keys are given back at exit. Leaves the terminal as it is.
// Safe to call more than once.
void kbd_open(void);

// Put the terminal into raw mode now, before output that asks for a key.
// From a background process group this stops the process (SIGTTOU) until it
// is brought to the foreground, as a job that wants its terminal must.
void kbd_start(void);

// Raw mode now where our process group has the terminal, so that keys typed
// while the files load are neither echoed nor line-edited. A background job
// is left alone: kbd_start stops it at its first question.
void kbd_start_in_foreground(void);

// Does path name a terminal? Read as a file, it is read as a terminal reads
// lines, and raw mode must wait until it is loaded.
int kbd_names_terminal(const char *path);

// Output that held an ESC byte went to the terminal (a shown tape): the
// terminal may answer it, late, so the restore first drains its answers.
void kbd_output_escape(void);

// Restore the terminal, discarding what was typed and not read, and give
// back keys read ahead from a file. Safe to call more than once.
void kbd_close(void);

// Is a key press waiting? Never waits.
int kbd_hit(void);

// The key press that kbd_hit reported (0 to 255).
int kbd_get(void);

// Keys from a pipe or file are read in blocks into a buffer of our own.
// The keys waiting there before the next ESC, which do nothing to a run:
// the run takes them by counting (see run_poll) and then drops them here.
size_t kbd_plain_waiting(void);
void kbd_drop_plain(size_t n);

// Block until input arrives. Returns 0 when the input has ended for good
// (end of file, hang-up, no standard input), 1 otherwise.
int kbd_block(void);

#endif
