// The state-transition function file: comments in braces and elements of the
// form (state, symbol) -> (next state, symbol, move), read into rule_list.
#ifndef DORVEX_LOADER_H
#define DORVEX_LOADER_H

// Read the file into rule_list. Prints its progress and error messages;
// returns 1 when every element was inserted, 0 on any failure.
int load_function(const char *path);

#endif
