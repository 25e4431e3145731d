// dorvex-check: every fault and doubtful spot of a state-transition function
// file as a compiler-style diagnostic with line and column, or the machine's
// state graph in Graphviz's DOT language.
#ifndef DORVEX_CHECK_H
#define DORVEX_CHECK_H

#include <cstdint>

struct ChkOptions {
    int german;    // -g: every message in German
    int dot;       // --dot: the state graph instead of the diagnostics
    int undefined; // --undefined: what --- becomes in a machine in the text form
    int from_set, depth_set;
    int32_t from; // --from STATE: the graph of the states reachable from it
    int depth;    // --depth N: ... within N transitions
};

extern ChkOptions chk_options;

// Check one file and print what was found on standard output (with --dot:
// the graph there, the findings on standard error). Returns 0 when dorvex
// loads the file, 1 when it refuses it, 2 when the file cannot be opened or
// read (the message for that goes to standard error). A path that names no
// file and reads as the one-line text form is checked as the function file
// that dorvex-convert makes of it; one that holds only the form's characters
// but does not read as it gets the message that says where it fails, and 1.
int chk_file(const char *path);

// The whole program: the command line, then each file in turn. Returns the
// exit status: the highest of the files' results, or 2 for a usage error.
int chk_main(int argc, char **argv);

#endif
