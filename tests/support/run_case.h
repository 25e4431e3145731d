// A whole run as a row of a table: the machine, its tape, the options, the
// keys for each transport the row can take and an allocation to fail; and
// what must come out: the console bytes, the exit status and the tape copy.
// Every end-to-end table is made of these rows, and expect_run checks one.
#ifndef DORVEX_TEST_RUN_CASE_H
#define DORVEX_TEST_RUN_CASE_H

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/harness.h"
#include "support/run_texts.h"

namespace run_case {

using harness::Keys;
using harness::Typed;
using harness::Via;
using run_texts::Lang;
using run_texts::Mode;

struct Case {
    std::string name;
    Lang lang;
    Mode mode;
    std::string machine; // the function file
    std::string tape;    // the tape file
    Keys keys;
    std::string out; // everything printed, as printed ("\n" line ends)
    int status;
    std::optional<std::string> copy; // the tape copy; nullopt: none must exist
    // The paths, "$DIR" standing for the run's folder: "" for the tape and
    // the function file means the row's own, written there.
    std::string tape_at = "", machine_at = "";
    std::optional<std::string> copy_at = std::string("$DIR/copy"); // nullopt: not asked for
    long fail_cell = 0, fail_rule = 0; // dorvex_seam fails the n-th cell or rule
    harness::Stdin stdin_mode = harness::Stdin::Pipe;

    Case paths(const std::string &tape_path, const std::string &machine_path) const;
    Case copy_to(const std::optional<std::string> &path) const;
    Case failing_cell(long n) const;
    Case failing_rule(long n) const;
    Case with_stdin(harness::Stdin mode) const;
};

// A row and the transport it runs by.
struct Run {
    Case c;
    Via via;
};

// Each row once for every transport it has keys for.
std::vector<Run> each_via(const std::vector<Case> &cases);

// Test names: the row's name and its transport.
std::string run_name(const ::testing::TestParamInfo<Run> &info);

// Failures name the row, not a dump of its bytes.
void PrintTo(const Run &r, std::ostream *os);

// Run the row and check the output byte for byte, the status, the tape copy,
// nothing on standard error; on a terminal also that it was raw at every key
// and left as it was found.
void expect_run(const Run &r);

// The command line of the row, its files written into dir.
std::vector<std::string> args_of(const Case &c, const harness::TempDir &dir);

// Keys that answer the two questions: piped (with what runs between them)
// and typed on a terminal.
Keys answers(Lang l, const std::string &piped, const std::string &first, const std::string &second);

} // namespace run_case

#endif
