// The program: from the command line to the exit status.
#ifndef DORVEX_FLOW_H
#define DORVEX_FLOW_H

// Ask a yes/no question and show the tape on yes. 1 to go on, 0 when the tape
// could not be shown (the out-of-memory message is printed).
int ask_show_tape(const char *german, const char *english);

// Run the loaded machine from state 0 with dorvex's options and keys, and
// print how it ended.
void run_machine(void);

// The fixed sequence after the initialisation message; returns the exit status.
int run_program(void);

// The program entry: options, banner, the program; returns the exit status.
int dorvex_main(int argc, char **argv);

#endif
