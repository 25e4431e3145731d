// dorvex-watch: a machine run shown live in the terminal, the tape around
// the head with the rows of the earlier steps above it, stepped forward and
// back, with breakpoints. The run is dorvex's own loop, with a hook after
// every step that keeps the undo record, or at full speed one now and then.
#ifndef DORVEX_WATCH_H
#define DORVEX_WATCH_H

#include <cstdint>
#include <string>
#include <vector>

#include "machine/machine.h"

// The command line beyond what dorvex's Options record holds.
struct WatchOptions {
    const char *copy; // --copy: the final tape goes here, or null
    uint64_t speed;   // --speed: steps a second to start with; 0 is full speed
};

extern WatchOptions watch_options;

enum { WATCH_MAX_SPEED = 1000000 }; // steps a second below full speed

// Read the command line. 1 to run, 0 after the usage for --help, -1 after
// an error and the usage (status 2).
int watch_args_read(int argc, char **argv);

// The whole program: returns the exit status of a command line that runs
// nothing, and ends the process itself after a run.
int watch_main(int argc, char **argv);

// The text of a pair in the user's language.
const char *watch_tr(const char *german, const char *english);

// --- the run (run.cpp) ---

// What one step changed, enough to take it back: the state and the symbol
// before it, and how the head went.
struct WatchUndo {
    int32_t state;
    char symbol;
    uint8_t how; // WATCH_*
};

enum {
    WATCH_RIGHT = 1,      // the head moved one cell right
    WATCH_LEFT = 2,       // ... one cell left
    WATCH_ADD_LEFT = 4,   // a blank cell was added at the left end
    WATCH_ADD_RIGHT = 8,  // ... at the right end
    WATCH_UNDO_BITS = 20, // the record keeps the last 1,048,576 steps
    WATCH_UNDO_STEPS = 1 << WATCH_UNDO_BITS,
};

// Why watch_forward stopped.
enum { WATCH_DONE, WATCH_ENDED, WATCH_BREAK, WATCH_TIME_UP };

// The records kept are those of the steps after lo and after
// high - WATCH_UNDO_STEPS, but for the gap.
struct WatchRun {
    RunStats st;     // the machine after the last step: steps, head, ends, state
    int end;         // how the run ended (a RunEnd), END_NONE while it can go on
    uint64_t high;   // the newest step recorded
    uint64_t lo;     // the step a run again started from
    uint64_t gap_lo; // the steps after gap_lo up to gap_hi ran at full speed
    uint64_t gap_hi;
    WatchUndo *undo; // ring of WATCH_UNDO_STEPS records, step n at (n - 1) & mask
    char symbol;     // under the head (the last read when it has left the tape)
    int on_cell;     // a cell is under the head
};

extern WatchRun watch_run;

// Breakpoints: a state entered (from another), every step in a state, a
// symbol read.
extern std::vector<int32_t> watch_break_states, watch_break_in_states;
extern bool watch_break_symbols[256];
void watch_breaks_changed(void);
void watch_breaks_clear(void);

// The record's memory, then the start of the run (the empty-tape cases).
// 0 without memory for the record.
int watch_open(void);
void watch_close(void);

// Up to n steps, recorded; with breaks, stops after a step that enters a
// breakpoint's state from another, or any step in an "in" breakpoint's
// state, or leaves a breakpoint's symbol under the head; with deadline (a
// comp_clock time, 0 for none) stops once it is past. Returns
// WATCH_*.
int watch_forward(uint64_t n, int breaks, double deadline);

// Up to n steps at full speed, of which the last rows are recorded (what
// the screen shows), unless they end the run: watch_fill then.
int watch_forward_fast(uint64_t n, double deadline, uint64_t rows);

// Take the last step back: 1, or 0 when it is not in the record.
int watch_back(void);
int watch_can_back(void);

// The machine back at the latest copy of the tape at or before step n (the
// tape at step 0 at the latest), from which it can run on to n, as the
// machine is deterministic; the record starts afresh there. Returns that
// copy's step.
uint64_t watch_rewind(uint64_t n);

// Records of the last rows steps that full speed left out: watch_fill
// takes those steps again.
void watch_fill(uint64_t rows);

// The undo record of step n (1 for the first); watch_undo_kept says if it is kept.
WatchUndo watch_undo_of(uint64_t n);
int watch_undo_kept(uint64_t n);

int watch_breaks_set(void);

// A signal that asks the program to end, seen by the run and the screen.
extern volatile int watch_signalled;

// --- the rules as written (rules.cpp) ---

// Read the function file again for where each element stands. 0 if it
// cannot be read (the loader read it a moment ago: only a race).
int watch_rules_open(const char *path);

// The element that applies to the state and the symbol, as written (white
// space runs made one blank), with its line; 0 when there is none. A
// machine in the text form has no lines (line 0): the text names its
// transition as the text writes it, then the element it stands for.
int watch_rule_text(int32_t state, char symbol, std::string *text, long *line);

// --- the screen (screen.cpp) ---

// The whole interactive view; returns when the user quits or a signal
// came. The terminal is restored when it returns.
void watch_screen(void);

// Put the terminal back as it was, from a signal handler.
void watch_screen_emergency(void);

#endif
