// The state-transition function file: comments in braces and elements of the
// form (state, symbol) -> (next state, symbol, move), read into rule_list.
#ifndef DORVEX_LOADER_H
#define DORVEX_LOADER_H

#include <cstddef>

// Read the file into rule_list. Prints its progress and error messages;
// returns 1 when every element was inserted, 0 on any failure.
int load_function(const char *path);

// Why a quiet load failed.
enum LoadFault { LOAD_OPEN = 1, LOAD_FORMAT, LOAD_MEMORY };

// The same without a message, for programs that tell the fault their own
// way: 1, or 0 with the fault and the number of the element at fault.
int load_function_quietly(const char *path, int *fault, int *element);

// What load_function prints for a quiet load's fault, in the user's
// language, without the progress line: its lines, each with its line end,
// into buf.
const char *load_fault_message(int fault, int element, char *buf, size_t size);

#endif
