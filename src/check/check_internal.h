// dorvex-check's parts: the record of the file being checked, which every
// part reads and fills, and the functions one part offers the others.
//   cli.cpp     the command line and the flow of one file
//   diag.cpp    the diagnostics: their store, byte names, excerpts, the report
//   faults.cpp  the scan of the file: its faults, their notes, its warnings
//   graph.cpp   the rule graph: which rules apply, reachability, the rule
//               warnings, the DOT output
#ifndef DORVEX_CHECK_INTERNAL_H
#define DORVEX_CHECK_INTERNAL_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "check/check.h"
#include "rules/scan.h"

// One well-formed element of the file.
struct ChkRule {
    int32_t state, next_state;
    int32_t sid, nid; // their entries in chk.st
    unsigned char symbol, write_symbol;
    char move;
    char applies; // no later rule for its state and symbol replaces it
    int applier;  // the rule that applies for its state and symbol
    int element;
    int64_t at; // its opening character
};

// A state that an element names.
struct ChkState {
    int32_t state;
    int first;    // its first rule, or -1 if it has none
    int rules;    // how many elements it has
    int out, end; // the entries that its applying rules lead to, in chk.edge
    char reached, in_graph, dead_told;
};

enum { DIAG_ERROR, DIAG_WARNING, DIAG_NOTE };

struct ChkDiag {
    int64_t at;    // the offset it points at
    int64_t order; // where its finding stands: notes share their leader's
    int seq;       // order of creation
    int kind, leader_kind;
    int element; // errors: the element at fault
    int later;   // errors: found after the first error
    std::string text;
};

// The file being checked.
struct ChkFile {
    const char *path;
    std::vector<unsigned char> bytes;
    const unsigned char *data; // bytes' first, for the scanner
    int64_t size;
    std::vector<ChkRule> rule;
    std::vector<ChkState> st;
    std::vector<int32_t> edge;
    std::vector<ChkDiag> diag;
    int leader; // the diagnostic that the next note belongs to
    int errors, warnings;
    std::vector<int64_t> line; // where each line begins, made for the first excerpt
    std::unordered_map<int32_t, int32_t> by_state; // a state: its entry in st
};

extern ChkFile chk;

// diag.cpp
const char *chk_tr(const char *german, const char *english);
int chk_printable(int c);
int chk_utf8_len(const unsigned char *p, const unsigned char *end);
const char *chk_symbol_name(unsigned char c, char *buf);
const char *chk_symbol_spelling(unsigned char c, char *buf);
const char *chk_char_name(int64_t at, char *buf);
const char *chk_found(int c, int64_t at, char *buf);
void chk_error(int64_t at, int element, int later, const char *de, const char *en, ...);
void chk_warning(int64_t at, const char *de, const char *en, ...);
void chk_note(int64_t at, const char *de, const char *en, ...);
// The errors of a file that does not load, else its warnings, then the summary.
void chk_report(void);

// faults.cpp: read the whole file, collect its rules and what is wrong.
void chk_scan(void);

// graph.cpp
const char *chk_termination_name(int32_t state);
// Which rules apply, which states a run reaches, and the warnings about them.
void chk_analyse(void);
// The state graph in DOT.
void chk_dot(void);

#endif
