// The command line as users meet it: the usage screen, the banner and the
// initialisation message, the tape copy path (or none), each through a pipe
// and on a terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"
#include "support/run_case.h"

namespace {

using namespace run_texts;
using harness::Via;
using run_case::Case;

// Cuts at each line break and keeps blank lines, while a final line break adds no extra entry:
// "a\n\nb\n" gives "a", "", "b". Text after the last break is kept as a line of its own.
std::vector<std::string> split_lines(const std::string &s) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = s.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(s.substr(start, nl - start));
    if (start < s.size()) lines.push_back(s.substr(start));
    return lines;
}

// Each parameter line: a name padded to 27 columns, then ": "; each
// continuation line: 29 blanks, so it lines up under the description.
void expect_usage_layout(const std::string &out) {
    std::vector<std::string> lines = split_lines(out);
    int parameter_lines = 0, continuation_lines = 0;
    // Set by the heading and cleared by the next blank line, so text outside the list is not held
    // to the column rules.
    bool in_list = false;
    for (const std::string &line : lines) {
        if (line == "PARAMETER:") {
            in_list = true;
            continue;
        }
        if (line.empty()) {
            in_list = false;
            continue;
        }
        if (!in_list) continue;
        SCOPED_TRACE(line);
        // Guards the fixed-column reads below, since line[29] needs at least 30 characters. A
        // failure leaves this helper only, and the calling test carries on.
        ASSERT_GT(line.size(), 29u);
        if (line[0] == ' ') {
            EXPECT_EQ(line.find_first_not_of(' '), 29u);
            continuation_lines++;
        } else {
            EXPECT_EQ(line.substr(27, 2), ": ");
            EXPECT_NE(line[29], ' ');
            parameter_lines++;
        }
    }
    // The exact counts also catch a missing heading: in_list would then stay false and the loop
    // would check nothing.
    EXPECT_EQ(parameter_lines, 12);
    EXPECT_EQ(continuation_lines, 9);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "-g                         : Deutsche Sprache an");
    // Without this, a shorter output would make the unsigned subtraction below wrap around and
    // substr throw.
    ASSERT_GE(out.size(), 3u);
    // split_lines returns the same last line with or without a final line break, so the check on
    // lines.back() cannot notice a missing one; this one does.
    EXPECT_EQ(out.substr(out.size() - 3), "an\n") << "one line break after the last line";
}

// A lone language switch is expected to give the same screen, in the same language, as no
// arguments at all.
const std::vector<std::vector<std::string>> too_few = {{}, {"only-one"}, {"-g"}, {"-e"}};

class Usage : public ::testing::TestWithParam<Via> {};

TEST_P(Usage, TooFewArguments) {
    for (const auto &args : too_few) {
        SCOPED_TRACE(args.empty() ? "(no arguments)" : args[0]);
        auto r = harness::play(GetParam(), args, "");
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, as_seen(GetParam(), usage_error() + usage_screen()));
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(r.restored);
        // The banner goes through as_seen just as the expected output does; searching for another
        // form of it could find nothing and pass for the wrong reason.
        EXPECT_EQ(r.out.find(as_seen(GetParam(), banner())), std::string::npos) << "no banner";
        // The layout helper compares whole lines and the last bytes with plain "\n" text, so it
        // gets the pipe output. On the terminal the equality check above has to do.
        if (GetParam() == Via::Pipe) expect_usage_layout(r.out);
    }
}

INSTANTIATE_TEST_SUITE_P(CommandLine, Usage, ::testing::Values(Via::Pipe, Via::Pty),
                         [](const ::testing::TestParamInfo<Via> &i) {
                             return harness::via_name(i.param);
                         });

// The options follow the two file paths on the command line; lang and linear are what the opening
// text must then show. The last entry, "-g", "copy", "-e", "-l", expects German, so a later "-e"
// does not switch back to English.
struct BannerCase {
    std::vector<std::string> options;
    Lang lang;
    bool linear;
};

// The tape file is missing, so the program ends right after the first
// message that follows the initialisation.
const BannerCase banner_cases[] = {
    {{}, EN, false},
    {{"-e"}, EN, false},
    {{"-G"}, EN, false},
    {{"-g"}, DE, false},
    {{"-l"}, EN, true},
    {{"-l", "-g"}, DE, true},
    {{"-g", "copy", "-e", "-l"}, DE, true},
};

std::string join(const std::vector<std::string> &v) {
    std::string s;
    for (auto &a : v) s += (s.empty() ? "" : " ") + a;
    return s.empty() ? "(no options)" : s;
}

class Banner : public ::testing::TestWithParam<Via> {};

TEST_P(Banner, BothLanguages) {
    harness::TempDir dir;
    for (const BannerCase &c : banner_cases) {
        SCOPED_TRACE(join(c.options));
        std::vector<std::string> args = {dir.file("missing.tape"), dir.file("missing.tm")};
        // "copy" stands for a path inside the temporary directory, so that a file written by
        // mistake lands where the check below looks for it.
        for (auto &o : c.options) args.push_back(o == "copy" ? dir.file("copy") : o);
        auto r = harness::play(GetParam(), args, "");
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, as_seen(GetParam(), head(c.lang, c.linear) + loading_tape(c.lang) +
                                                 tape_open_error(c.lang)));
        EXPECT_TRUE(r.restored);
        // Starts as true so that the check passes only if read_file itself reports the file as
        // absent.
        bool copy_exists = true;
        harness::read_file(dir.file("copy"), &copy_exists);
        EXPECT_FALSE(copy_exists) << "no tape copy after a failed load";
    }
}

INSTANTIATE_TEST_SUITE_P(CommandLine, Banner, ::testing::Values(Via::Pipe, Via::Pty),
                         [](const ::testing::TestParamInfo<Via> &i) {
                             return harness::via_name(i.param);
                         });

// Runs that differ in their tape copy path.
std::vector<Case> copy_paths() {
    const char *const halt = "(0, a0) -> (-1, b0, N)\n";
    const std::string example = std::string(harness::source_dir) + "/examples/busy_beaver_3";
    // Both cases share this text although they run different machines, so it can hold nothing that
    // depends on the rules or the tape.
    const std::string no_copy = prologue(EN, PLAIN) + before(EN, NO) + start(EN, false) +
                                ending(EN, FINAL) + after(EN, NO) + closing(EN);
    return {
        // Without a copy path the save is skipped.
        Case{"NoCopyAsked", EN, PLAIN, halt, "ab", run_case::answers(EN, "n", "n", "n"), no_copy, 0,
             std::nullopt}
            .copy_to(std::nullopt),
        // Exactly two arguments, the bundled example: English, unbounded, no
        // single step, no tape copy.
        Case{"BundledExampleWithTwoArguments", EN, PLAIN, "", "",
             run_case::answers(EN, "nn", "n", "n"), no_copy, 0, std::nullopt}
            .paths(example + ".tape", example + ".tm")
            .copy_to(std::nullopt),
    };
}

class CopyPath : public ::testing::TestWithParam<run_case::Run> {};

TEST_P(CopyPath, OutputStatusAndCopy) { run_case::expect_run(GetParam()); }

INSTANTIATE_TEST_SUITE_P(CommandLine, CopyPath,
                         ::testing::ValuesIn(run_case::each_via(copy_paths())), run_case::run_name);

// The tape file is closed after loading, so the copy may replace it.
TEST(CopyPathIsTheTapePath, CopyOverTheTapeFile) {
    harness::TempDir dir;
    std::string tape = dir.write("t", "xyz");
    // The tape path is given again as the third argument, the copy path. The single rule applies
    // to the x in state 0, writes Z and goes to state -1, so "xyz" becomes "Zyz" in the same file.
    auto r = harness::run({tape, dir.write("f.tm", "(0, x0) -> (-1, Z0, N)\n"), tape});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, whole(EN, PLAIN, NO, "", FINAL, NO));
    EXPECT_EQ(harness::read_file(tape), "Zyz");
}

} // namespace
