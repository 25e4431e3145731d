// dorvex-test: machines against a table of cases, each case a tape and what
// its run must give (the ending, the final tape, the steps, the head's cell).
// Every case runs on dorvex's own loop with a step limit, never on the
// terminal; the results come as text, TAP, JUnit XML or JSON Lines.
//   args.cpp    the command line and the program's flow
//   table.cpp   the table read and checked, its faults with line and column
//   run.cpp     a machine loaded, a case run, the cases spread over workers
//   report.cpp  the lines of each format and the summaries
// The model: the table is read whole before anything runs; then each pair
// (machine, case) gives one GradeResult, in the table's order, whatever
// worker ran it.
#ifndef DORVEX_GRADE_H
#define DORVEX_GRADE_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "machine/machine.h"

struct GradeOptions {
    int tap, json;      // --tap, --json: the format of standard output
    const char *junit;  // --junit FILE, or null
    int exact;          // --exact: every final tape compared with its blanks
    uint64_t max_steps; // --max-steps N
    int jobs;           // -j N
    int undefined;      // --undefined: --- in the text form
    const char *table;
    std::vector<const char *> machines;
};

extern GradeOptions grade_options;

enum { GRADE_MAX_STEPS = 1000000 };

// One line of the table that holds a case.
struct GradeCase {
    int line;
    std::string name;  // the tape as the table wrote it: "abba" or @file
    std::string tape;  // its cells
    int linear, exact; // -l, -x
    int ending;        // END_*, or END_NONE: not wanted
    int state_set;     // ending:STATE
    int32_t state;     // ... the state that found no rule, or the next step's
    int tape_set;      // tape=
    std::string want_tape;
    std::string want_tape_name; // as the table wrote it
    int steps_set;
    uint64_t steps;
    int head_set;
    int64_t head;
};

// What one machine did on one case.
struct GradeResult {
    int have;      // a worker delivered it
    int loaded;    // the machine loaded
    int end;       // END_*
    int32_t state; // after empty_set: the state that found no rule
    uint64_t steps;
    int64_t head;      // cell 0 is the case's first cell
    std::string tape;  // the final tape, trimmed of blanks unless exact
    std::string error; // why the machine did not load, as dorvex says it
};

// Read the command line: 1 to run, 0 after --help or --version, -1 after
// a usage error (told).
int grade_args(int argc, char **argv);

// Read the table; 0 after its faults are told on standard error.
int grade_table_read(const char *path, std::vector<GradeCase> *cases);

// Bytes as the table writes them, in quotes: \n, \t, \\, \" and \xHH for
// every byte that is no printable ASCII character.
std::string grade_quoted(const std::string &bytes);

// Every machine on every case, results[m * cases + c]; report is called for
// each result in that order as soon as it and all before it are there.
void grade_run_all(const std::vector<GradeCase> &cases, std::vector<GradeResult> *results,
                   void (*report)(size_t index));

// 1 when the result is what the case wants.
int grade_passed(const GradeCase &c, const GradeResult &r);

// The reports: the start, one result, the end. grade_report_end returns 0
// when an output could not be written (told).
void grade_report_begin(const std::vector<GradeCase> &cases, std::vector<GradeResult> *results);
void grade_report_one(size_t index);
int grade_report_end(void);

int grade_main(int argc, char **argv);

#endif
