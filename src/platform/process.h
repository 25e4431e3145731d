// Process setup that must come before anything else: standard descriptors
// that exist, and output errors that never kill the program.
#ifndef DORVEX_PROCESS_H
#define DORVEX_PROCESS_H

// Make sure descriptors 0, 1 and 2 are open (on /dev/null if they were not),
// so that no file the program opens can take their place.
void proc_fix_std_fds(void);

// Ignore SIGPIPE: output errors are ignored, never fatal.
void proc_ignore_sigpipe(void);

#endif
