// The one-line text form in which busy beavers and the machines of the big
// enumerations are published, e.g. 1RB1LB_1LA1RZ: one row per state (A, B,
// ...) separated by '_', in each row one transition per read symbol (0, 1,
// ...): the digit written, L or R, the next state's letter; a letter that is
// no state halts, and --- is undefined. Read into rule_list as the loader
// fills it, and printed back from a loaded rule list.
#ifndef DORVEX_TEXTFORM_H
#define DORVEX_TEXTFORM_H

#include <cstdio>
#include <string>

#include "rules/rules.h"

enum { TEXTFORM_MAX_STATES = 26, TEXTFORM_MAX_SYMBOLS = 10 };

// What --- becomes: the community's count takes it as a halting step that
// writes 1 and moves right; or no rule at all, so that the run ends in the
// empty set one step earlier.
enum TextformUndefined { TEXTFORM_HALT_RULE, TEXTFORM_EMPTY };

// Why a text or a rule list has no counterpart: the message in the user's
// language, and for a text the offset the caret points at (or -1).
struct TextformError {
    long at;
    char text[200];
};

// The size of a machine read from its text.
struct TextformShape {
    int states, symbols;
};

// 1 when arg is not empty and holds only the form's characters: digits,
// capital letters, '-' and '_'.
int textform_looks_like(const char *arg);

// 1 when arg names no existing file and looks like the text form: where a
// function file may stand, such an argument is the machine itself.
int textform_is_argument(const char *arg);

// 1 when arg names no file and, made of letters of either case, digits,
// '-' and '_' only, may be a machine in the text form mistyped: err then
// says where and why it is not one.
int textform_missed(const char *arg, TextformError *err);

// Read text into rule_list, row by row and symbol by symbol, as a function
// file with one element per transition would load. 1 on success with the
// shape; 0 with the error (the rules inserted before it stay in the list).
int textform_read(const char *text, int undefined, TextformShape *shape, TextformError *err);

// The function file of text: a comment with the text, its states, halting
// letters and symbols, then one element per transition (none for --- with
// TEXTFORM_EMPTY), each commented with its letters. 0 with the error.
int textform_file(const char *text, int undefined, std::string *out, TextformError *err);

// The error as two or three lines on out: "program: text: message", then,
// when it points into the text, the text and a caret under the place.
void textform_print_error(FILE *out, const char *program, const char *text,
                          const TextformError *err);

// The text form of the machine in rule_list, halting rules named by the
// letter halt: 1 with the text in *out, 0 with the error naming the element
// (counted from 1 in the order of insertion) that has no text form.
int textform_write(char halt, std::string *out, TextformError *err);

// Read symbol i of the text form as dorvex's byte: 0 is the blank, d the
// digit, unless textform_set_symbols gave other bytes.
char textform_symbol(int i);

// The text's own names: the letter of state (A for 0, ...; for the final
// state -1 the text's halting letter where it has only one), or 0 where it
// has none; the digit of a symbol's byte, or -1.
char textform_state_letter(const char *text, int32_t state);
int textform_digit(char symbol);

// The bytes of the symbols 0, 1, ... of the text form, in both directions,
// for files whose alphabet is not * and the digits 1 to 9 (such as *01): at
// most ten bytes, each once, the blank first. 0 with the error otherwise.
int textform_set_symbols(const char *list, TextformError *err);

#endif
