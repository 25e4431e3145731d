// dorvex-check's parts: the record of the file being checked, which every
// part reads and fills, and the functions one part offers the others.
//   cli.cpp     the command line and the flow of one file
//   input.cpp   the file read in pieces: the bytes the diagnostics still need,
//               and the line and column of an offset, counted while reading
//   diag.cpp    the diagnostics: their store, byte names, excerpts, the report
//   faults.cpp  the scan of the file: its faults, their notes, its warnings
//   graph.cpp   the rule graph: which rules apply, reachability, the rule
//               warnings, the DOT output
#ifndef DORVEX_CHECK_INTERNAL_H
#define DORVEX_CHECK_INTERNAL_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "check/check.h"
#include "companion/companion.h"
#include "rules/scan.h"

// Where an offset of the file stands: its line and column (from 1), and the
// bytes around it that a diagnostic shows, taken while they were read.
struct ChkPos {
    int64_t at = -1;
    int64_t line = 0, column = 0;
    int64_t text_at = 0; // the excerpt: the bytes from text_at on
    std::string text;    // ... to the line's end or a window's
    char cut_left = 0, cut_right = 0;
    char has_text = 0; // 0: the bytes could not be had again
    std::string here;  // up to HERE_BYTES from at on
};

enum { EXCERPT_BEFORE = 60, EXCERPT_MAX = 160, HERE_BYTES = 40 };

// An offset with its line and column, as a rule keeps it for the warnings
// given after the scan.
struct ChkSpot {
    int64_t at, line, column;
};

// One well-formed element of the file.
struct ChkRule {
    int32_t state, next_state;
    int32_t sid, nid; // their entries in chk.st
    unsigned char symbol, write_symbol;
    char move;
    char applies; // no later rule for its state and symbol replaces it
    int applier;  // the rule that applies for its state and symbol
    int element;
    ChkSpot open, state_at, next_at; // its opening character, its state, its next state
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
    ChkPos pos;    // where it points
    int64_t order; // where its finding stands: notes share their leader's
    int seq;       // order of creation
    int kind, leader_kind;
    int element; // errors: the element at fault
    int later;   // errors: found after the first error
    std::string text;
};

// The file as it is read: a window of its bytes, [start, filled), of which
// the scanner has been served those before served; the window keeps at least
// CHK_KEEP bytes before served, so that the diagnostics of the item being read
// find theirs.
struct ChkInput {
    int fd = -1;
    int regular = 0; // a regular file: it can be read again by offset
    int64_t start = 0, filled = 0, served = 0;
    int at_end = 0, read_error = 0, read_errno = 0;
    int64_t limit = -1; // nothing at or after it is read (after the first error)
    int no_wait = 0;    // after the first error: only what has arrived is read
    int cut = 0;        // the reading stopped: 1 at limit, 2 for no_wait
    int64_t start_line = 0, start_line_at = 0;      // the line (from 0) of start, where it begins
    int64_t cur = 0, cur_line = 0, cur_line_at = 0; // the same for a cursor that moves on
    std::vector<ChkPos> pinned; // the scanner's offsets whose bytes left the window
};

// The file being checked.
struct ChkFile {
    const char *path = nullptr;
    std::string shown; // path as messages show it: control bytes visible
    ChkInput in;
    const Scanner *scanner = nullptr; // the scan under way, whose offsets the window keeps
    std::vector<ChkRule> rule;
    std::vector<ChkState> st;
    std::vector<int32_t> edge;
    std::vector<ChkDiag> diag;
    int leader = 0; // the diagnostic that the next note belongs to
    int errors = 0, warnings = 0;
    int bad_elements = 0, last_bad = 0; // the elements with an error, the last of them
    const char *text_form = nullptr;    // the machine's text, where it came in the text form
    std::unordered_map<int32_t, int32_t> by_state; // a state: its entry in st
};

extern ChkFile chk;

// input.cpp
// Open path for reading in pieces; 0 with the message if it cannot be.
int chk_in_open(const char *path);
// A function file made in memory (from a machine in the text form).
void chk_in_open_text(const std::string &text);
void chk_in_close(void);
// Open s on the window's bytes from offset from on.
void chk_in_scan_from(Scanner *s, int64_t from, unsigned char *chunk, Transition *t);
// The byte at offset at (reading on as needed), or EOF.
int chk_in_byte(int64_t at);
// The byte at offset at if it was read and is still known, or EOF.
int chk_in_known(int64_t at);
// Where offset at stands, with its excerpt when text is set.
ChkPos chk_in_where(int64_t at, int text);
// The excerpt of a spot whose bytes may have left the window: read again.
ChkPos chk_in_spot(const ChkSpot *spot);
// After the first error at offset at: read on only a bounded amount, and
// only what has arrived.
void chk_in_first_error(int64_t at);
enum { CHK_READ_ON = 1 << 20 }; // bytes read after the first error at most

// diag.cpp
const char *chk_tr(const char *german, const char *english);
int chk_printable(int c);
const char *chk_symbol_name(unsigned char c, char *buf);
const char *chk_symbol_spelling(unsigned char c, char *buf);
const char *chk_char_name(int64_t at, char *buf);
const char *chk_found(int c, int64_t at, char *buf);
void chk_error(int64_t at, int element, int later, const char *de, const char *en, ...);
void chk_warning(int64_t at, const char *de, const char *en, ...);
void chk_note(int64_t at, const char *de, const char *en, ...);
// The same at a rule's spot, after the scan.
void chk_warning_spot(const ChkSpot *spot, const char *de, const char *en, ...);
void chk_note_spot(const ChkSpot *spot, const char *de, const char *en, ...);
void chk_note_pos(const ChkPos *pos, const char *de, const char *en, ...);
// The errors of a file that does not load, else its warnings, then the
// summary, on out; with --dot (out is standard error) nothing for a file
// without findings.
void chk_report(FILE *out);

// faults.cpp: read the file, collect its rules and what is wrong.
void chk_scan(void);

// graph.cpp
const char *chk_termination_name(int32_t state);
// Which rules apply, which states a run reaches, and the warnings about them.
void chk_analyse(void);
// The state graph in DOT: the beginning and end of the whole output, and
// the graph of the file just checked (a cluster of its own where several are).
void chk_dot_begin(int files);
// 0 with the message when --from names a state that is not in the graph.
int chk_dot_file(int index);
void chk_dot_end(void);

#endif
