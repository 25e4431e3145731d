// The command line: the two paths, the options and the tape copy path.
#ifndef DORVEX_OPTIONS_H
#define DORVEX_OPTIONS_H

struct Options {
    int opt_german;      // -g: German messages
    int opt_linear;      // -l: linear bounded machine
    int opt_single_step; // -e: single step mode
    int opt_tape_copy;   // a tape copy path was given
    const char *tape_copy_path;
};

extern Options options;
extern const char *tape_path;
extern const char *function_path;

// Take the paths and scan the options. Returns 0, changing nothing, when
// fewer than two arguments follow the program's name.
int options_read(int argc, char **argv);

// Back to the defaults (for tests that read several command lines).
void options_reset(void);

#endif
