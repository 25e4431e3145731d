// The execution loop: runs the loaded machine from state 0 on the leftmost
// cell until a termination code or ESC, and prints how it ended.
#ifndef DORVEX_MACHINE_H
#define DORVEX_MACHINE_H

void run_machine(void);

#endif
