// dorvex-test as a teacher runs it, through pipes and on a terminal: the
// examples' tables, a wrong machine failing exactly its cases, a machine
// that never halts stopped at the limit, a class of machines with one that
// does not load, the table's faults with line and column, and the TAP,
// JUnit XML and JSON Lines read by the tools that read them (prove,
// python3's XML and JSON parsers).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "generated/version.h"
#include "support/harness.h"
#include "support/machines.h"

namespace {

using harness::Result;
using harness::TempDir;

Result grade(const std::vector<std::string> &args, harness::Options o = harness::Options()) {
    o.binary = DORVEX_TEST_BIN;
    return harness::run(args, "", o);
}

std::string example(const std::string &name) {
    return std::string(harness::source_dir) + "/examples/" + name;
}

// Every occurrence of from in s replaced by to.
std::string replace_all(std::string s, const std::string &from, const std::string &to) {
    for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
        s.replace(at, from.size(), to);
    return s;
}

// The program's output with the folder of its files left out.
Result grade_in(const TempDir &dir, const std::vector<std::string> &args,
                harness::Options o = harness::Options()) {
    Result r = grade(args, o);
    r.out = replace_all(r.out, dir.path() + "/", "");
    r.err = replace_all(r.err, dir.path() + "/", "");
    return r;
}

// A program on the search path, or "" where it is not installed.
std::string on_path(const std::string &name) {
    const char *path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t at = 0; at <= dirs.size();) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        std::string file = dirs.substr(at, end - at) + "/" + name;
        if (access(file.c_str(), X_OK) == 0) return file;
        at = end + 1;
    }
    return "";
}

// The palindrome checker without the rule that accepts a b in the middle:
// it rejects exactly the odd palindromes whose middle letter is b.
std::string wrong_palindrome() {
    std::string text = harness::read_file(example("palindrome.tm"));
    std::string rule = "(4, *0) -> (-1, *0, N)\n";
    size_t at = text.find(rule);
    EXPECT_NE(at, std::string::npos);
    return text.erase(at, rule.size());
}

// Runs right and left over its word for ever.
const char *const FOREVER = "(0, a0) -> (0, a0, R)\n(0, b0) -> (0, b0, R)\n(0, *0) -> (1, *0, L)\n"
                            "(1, a0) -> (1, a0, L)\n(1, b0) -> (1, b0, L)\n(1, *0) -> (0, *0, R)\n";

const char *const PALINDROME_OUT = R"(ok 1 - "" final tape=""
ok 2 - "a" final tape=""
ok 3 - "aa" final tape=""
ok 4 - "aba" final tape="" steps=10
ok 5 - "abba" final tape="" steps=15
ok 6 - "baab" final
ok 7 - "aabbaa" final
ok 8 - "ab" empty_set tape="b"
ok 9 - "ba" empty_set:4 tape="a"
ok 10 - "abab" empty_set:2 tape="bab"
ok 11 - "bbab" empty_set:4
ok 12 - "abbaba" empty_set:4 tape="a"
ok 13 - @palindrome.tape final
ok 14 - @palindrome_reject.tape empty_set tape="a"
ok 15 - "abba" -x final tape="*****"
ok 16 - @palindrome.tape -x final tape=@palindrome.expected
ok 17 - "abc" empty_set:1
)";

// --- the examples ---

TEST(GradeExamples, TablesPassOnTheirMachines) {
    Result r = grade({example("palindrome.cases"), example("palindrome.tm")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, PALINDROME_OUT + example("palindrome.tm") + ": all 17 cases passed\n");

    Result b = grade({example("binary_increment.cases"), example("binary_increment.tm")});
    EXPECT_EQ(b.status, 0) << b.out << b.err;
    EXPECT_NE(b.out.find("ok 3 - \"1011\" final tape=\"1100\" steps=8\n"), std::string::npos);
    EXPECT_NE(b.out.find(": all 11 cases passed\n"), std::string::npos) << b.out;
}

// The same run, cases spread over workers or not: the same bytes.
TEST(GradeExamples, WorkersKeepTheTablesOrder) {
    std::vector<std::string> args = {example("palindrome.cases"), example("palindrome.tm")};
    Result one = grade({args[0], args[1], "-j", "1"});
    for (const char *jobs : {"-j2", "-j5", "-j64"}) {
        Result many = grade({args[0], args[1], jobs});
        EXPECT_EQ(many.out, one.out) << jobs;
        EXPECT_EQ(many.status, 0) << jobs;
    }
}

// A machine from a pipe has its bytes once: every worker runs the machine
// that the one reading loaded.
TEST(GradeExamples, AMachineFromAPipe) {
    harness::Options o;
    o.binary = DORVEX_TEST_BIN;
    Result r = harness::run({example("palindrome.cases"), "/dev/stdin", "-j4"},
                            harness::read_file(example("palindrome.tm")), o);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, PALINDROME_OUT + std::string("/dev/stdin: all 17 cases passed\n"));
}

// --- wrong machines ---

TEST(GradeFailures, AWrongMachineFailsExactlyItsCases) {
    TempDir dir;
    std::string wrong = dir.write("wrong.tm", wrong_palindrome());
    Result r = grade_in(dir, {example("palindrome.cases"), wrong});
    EXPECT_EQ(r.status, 1);
    std::string want = replace_all(
        PALINDROME_OUT, "ok 4 - \"aba\" final tape=\"\" steps=10\n",
        "not ok 4 - \"aba\": wanted final, got empty_set in state 4 after 9 steps; wanted "
        "steps=10, got 9\n");
    EXPECT_EQ(r.out, want + "wrong.tm: 16 of 17 cases passed, 1 failed\n");
    EXPECT_EQ(r.err, "");
}

// Each thing that differs is named, with what was wanted and what came.
TEST(GradeFailures, EveryDifferenceTold) {
    TempDir dir;
    std::string table = dir.write("t.cases", "1011 final tape=\"1101\" steps=9 head=0\n"
                                             "1011 -x tape=\"1100\"\n"
                                             "1011 empty_set:1\n"
                                             "1 -l final\n");
    Result r = grade_in(dir, {table, example("binary_increment.tm")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "not ok 1 - \"1011\": wanted tape=\"1101\", got \"1100\"; wanted steps=9, "
                     "got 8; wanted head=0, got 1\n"
                     "not ok 2 - \"1011\" -x: wanted tape=\"1100\", got \"1100*\"\n"
                     "not ok 3 - \"1011\": wanted empty_set:1, got final after 8 steps\n"
                     "not ok 4 - \"1\" -l: wanted final, got tape_limit after 1 step\n" +
                         example("binary_increment.tm") + ": 0 of 4 cases passed, 4 failed\n");

    // --exact: every tape compared whole, as -x does for one case.
    std::string exact = dir.write("x.cases", "1011 tape=\"1100\"\n");
    Result x = grade_in(dir, {exact, example("binary_increment.tm"), "--exact"});
    EXPECT_EQ(x.status, 1);
    EXPECT_EQ(x.out.substr(0, x.out.find('\n')),
              "not ok 1 - \"1011\": wanted tape=\"1100\", got \"1100*\"");
}

// Each ending by its word, the aliases accept and reject, and the state.
TEST(GradeFailures, EveryEndingByItsWord) {
    TempDir dir;
    std::string m = dir.write("m.tm", "(0, a0) -> (-1, a0, N)\n(0, b0) -> (-2, b0, N)\n"
                                      "(0, c0) -> (-3, c0, R)\n(0, d0) -> (-4, d0, L)\n"
                                      "(0, e0) -> (7, e0, N)\n(7, e0) -> (7, e0, N)\n");
    std::string table = dir.write("t.cases", "a final\na accept\nb empty_set:0\nb reject\n"
                                             "c tape_limit\nd out_of_memory head=-1\n"
                                             "e step_limit:7 steps=100\nc -l tape_limit\n"
                                             "\"\" -l empty_set:0 steps=0\n");
    Result r = grade_in(dir, {table, m, "--max-steps", "100"});
    EXPECT_EQ(r.out, "ok 1 - \"a\" final\nok 2 - \"a\" final\nok 3 - \"b\" empty_set:0\n"
                     "ok 4 - \"b\" empty_set\nok 5 - \"c\" tape_limit\n"
                     "ok 6 - \"d\" out_of_memory head=-1\nok 7 - \"e\" step_limit:7 steps=100\n"
                     "ok 8 - \"c\" -l tape_limit\nok 9 - \"\" -l empty_set:0 steps=0\n"
                     "m.tm: all 9 cases passed\n");
    EXPECT_EQ(r.status, 0);
}

// A machine that never halts fails at the limit, which its line names,
// and the grading goes on; with the default limit too, in bounded time.
TEST(GradeFailures, AMachineThatNeverHaltsFailsAtTheLimit) {
    TempDir dir;
    std::string forever = dir.write("forever.tm", FOREVER);
    std::string table = dir.write("t.cases", "ab final\nab step_limit:1\nabc reject\n");
    Result r = grade_in(dir, {table, forever, "--max-steps", "1001"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "not ok 1 - \"ab\": wanted final, got step_limit in state 1 after 1001 "
                     "steps (--max-steps 1001)\n"
                     "ok 2 - \"ab\" step_limit:1\n"
                     "ok 3 - \"abc\" empty_set\n"
                     "forever.tm: 2 of 3 cases passed, 1 failed\n");

    // The default limit, 10^6 steps, on every case of a long table.
    std::string many;
    for (int i = 0; i < 200; i++) many += "abba final\n";
    std::string long_table = dir.write("many.cases", many);
    harness::Options o;
    o.timeout = 60;
    auto t0 = std::chrono::steady_clock::now();
    Result d = grade_in(dir, {long_table, forever}, o);
    EXPECT_FALSE(d.timed_out);
    EXPECT_LT(harness::seconds_since(t0), 60);
    EXPECT_EQ(d.status, 1);
    EXPECT_NE(d.out.find("not ok 200 - \"abba\": wanted final, got step_limit in state 0 after "
                         "1000000 steps (--max-steps 1000000)\n"),
              std::string::npos)
        << d.out.substr(0, 400);
    EXPECT_NE(d.out.find("forever.tm: 0 of 200 cases passed, 200 failed\n"), std::string::npos);
}

// --- the table ---

TEST(GradeTable, TapesAndTheirEscapes) {
    TempDir dir;
    harness::write_file(dir.file("in.tape"), std::string("ab\0c", 4));
    // A machine that halts at once: the final tape is the case's tape.
    std::string halt = dir.write("halt.tm", "(0, a0) -> (-1, a0, N)\n(0, *0) -> (-1, *0, N)\n");
    std::string table = dir.write("t.cases", "# every form of a tape\n"
                                             "\n"
                                             "   a\\tb\\nc   final tape=\"a\\tb\\nc\"\n"
                                             "\"a b#c\" final tape=a\\x20b#c  # a comment\n"
                                             "a\\\\b\\\"  tape=\"a\\\\b\\\"\"\n"
                                             "**a** tape=a\n"
                                             "**a** -x tape=**a**\n"
                                             "@in.tape\n"
                                             "\"\" head=0 steps=1 final -x tape=*\n"
                                             "a\\xff\\x00\\\\X\n");
    Result r = grade_in(dir, {table, halt});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "ok 1 - \"a\\tb\\nc\" final tape=\"a\\tb\\nc\"\n"
                     "ok 2 - \"a b#c\" final tape=\"a b#c\"\n"
                     "ok 3 - \"a\\\\b\\\"\" tape=\"a\\\\b\\\"\"\n"
                     "ok 4 - \"**a**\" tape=\"a\"\n"
                     "ok 5 - \"**a**\" -x tape=\"**a**\"\n"
                     "ok 6 - @in.tape: final after 1 step, tape \"ab\\x00c\"\n"
                     "ok 7 - \"\" -x final tape=\"*\" steps=1 head=0\n"
                     "ok 8 - \"a\\xff\\x00\\\\X\": final after 1 step, tape \"a\\xff\\x00\\\\X\"\n"
                     "halt.tm: all 8 cases passed\n");
    EXPECT_EQ(r.status, 0);

    // A long final tape is cut in the line, its length told; JSON has it whole.
    std::string long_table = dir.write("long.cases", std::string(100, 'a') + "\n");
    Result l = grade_in(dir, {long_table, halt});
    EXPECT_EQ(l.out, "ok 1 - \"" + std::string(100, 'a') + "\": final after 1 step, tape \"" +
                         std::string(80, 'a') + "...\" (100 cells)\nhalt.tm: 1 case passed\n");
    Result j = grade_in(dir, {long_table, halt, "--json"});
    EXPECT_NE(j.out.find("\"tape\": \"" + std::string(100, 'a') + "\""), std::string::npos);
}

struct TableFault {
    const char *name;
    std::string table;
    std::string err; // "t.cases:" and so on
};

TEST(GradeTable, FaultsToldWithLineAndColumnAndNothingRun) {
    const std::vector<TableFault> faults = {
        {"unknown word", "ab final\nab finale\n",
         "t.cases:2:4: error: unknown word 'finale': expected an ending (final, empty_set, "
         "tape_limit, out_of_memory, step_limit, accept, reject), -l, -x, tape=, steps= or "
         "head=\nab finale\n   ^\n"},
        {"open quote", "\"ab final\n",
         "t.cases:1:1: error: the quote that opens here is not closed\n\"ab final\n^\n"},
        {"unknown escape", "a\\qb final\n",
         "t.cases:1:2: error: unknown escape after \\: there are \\n, \\t, \\\\, \\\" and "
         "\\xHH\na\\qb final\n ^\n"},
        {"short hex", "ab tape=\\x4\n",
         "t.cases:1:9: error: \\x takes two hexadecimal digits, as in \\x2a\nab tape=\\x4\n"
         "        ^\n"},
        {"no tape file", "\t@none.tape final\n",
         "t.cases:1:2: error: can not open the tape file 'none.tape': No such file or "
         "directory\n\\t@none.tape final\n  ^\n"},
        {"no wanted tape file", "ab tape=@none.tape\n",
         "t.cases:1:9: error: can not open the tape file 'none.tape': No such file or "
         "directory\nab tape=@none.tape\n        ^\n"},
        {"two endings", "ab final reject\n",
         "t.cases:1:10: error: a second ending: a case wants only one\nab final reject\n"
         "         ^\n"},
        {"state of final", "ab final:-1\n",
         "t.cases:1:9: error: only empty_set and step_limit name a state\nab final:-1\n"
         "        ^\n"},
        {"state too big", "ab empty_set:2147483648\n",
         "t.cases:1:14: error: a state from -2147483648 to 2147483647 must follow the :\n"
         "ab empty_set:2147483648\n             ^\n"},
        {"steps", "ab steps=-1\n",
         "t.cases:1:10: error: steps= takes a number of steps\nab steps=-1\n         ^\n"},
        {"head", "ab head=x\n",
         "t.cases:1:9: error: head= takes the number of a cell (0 is the tape's first)\n"
         "ab head=x\n        ^\n"},
        {"field twice", "ab tape=a tape=b\n",
         "t.cases:1:11: error: tape= twice in one case\nab tape=a tape=b\n          ^\n"},
        {"unknown field", "ab taep=a\n",
         "t.cases:1:4: error: unknown field 'taep=': there are tape=, steps= and head=\n"
         "ab taep=a\n   ^\n"},
        {"after the quote", "\"ab\"final\n",
         "t.cases:1:5: error: a blank must follow the closing quote\n\"ab\"final\n    ^\n"},
        {"zero byte", std::string("ab\0 final\n", 10),
         "t.cases:1:3: error: a zero byte in the table (\\x00 writes one)\nab\\x00 final\n"
         "  ^\n"},
        {"long line", std::string(300, 'a') + " finale " + std::string(200, 'b') + "\n",
         "t.cases:1:302: error: unknown word 'finale': expected an ending (final, empty_set, "
         "tape_limit, out_of_memory, step_limit, accept, reject), -l, -x, tape=, steps= or "
         "head=\n..." +
             std::string(59, 'a') + " finale " + std::string(93, 'b') + "...\n" +
             std::string(63, ' ') + "^\n"},
        {"no case", "# only a comment\n\n", "t.cases: error: the table holds no case\n"},
    };
    TempDir dir;
    for (const TableFault &f : faults) {
        SCOPED_TRACE(f.name);
        std::string table = dir.write("t.cases", f.table);
        Result r = grade_in(dir, {table, example("palindrome.tm")});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        std::string summary = f.err.find(": error: the table") != std::string::npos
                                  ? ""
                                  : "t.cases: 1 error, no case was run\n";
        EXPECT_EQ(r.err, f.err + summary);
    }
    // Every faulty line is told, each once, in German with -g.
    std::string table = dir.write("t.cases", "ab final\nab fianl steps=x\n\"\nab\n");
    Result r = grade_in(dir, {table, example("palindrome.tm"), "-g"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "t.cases:2:4: Fehler: unbekanntes Wort 'fianl': erwartet wird ein Ende "
                     "(final, empty_set, tape_limit, out_of_memory, step_limit, accept, reject), "
                     "-l, -x, tape=, steps= oder head=\nab fianl steps=x\n   ^\n"
                     "t.cases:3:1: Fehler: das Anfuehrungszeichen hier wird nicht "
                     "geschlossen\n\"\n^\n"
                     "t.cases: 2 Fehler, kein Fall ausgefuehrt\n");
}

// Tables made from the example's by random edits: each is run or refused
// whole, never half; a refused one runs nothing and says where it fails.
TEST(GradeTable, EditedTablesRunOrAreRefusedWhole) {
    std::string table = harness::read_file(example("palindrome.cases"));
    const std::string noise = std::string("\"\\@#=:-x*lab\t 01\n") + '\0' + "\xff";
    std::mt19937 rng(33);
    TempDir dir;
    std::string path = dir.file("t.cases");
    for (const char *f : {"palindrome.tape", "palindrome_reject.tape", "palindrome.expected"})
        harness::write_file(dir.file(f), harness::read_file(example(f))); // beside the table
    int refused = 0;
    for (int i = 0; i < 150; i++) {
        std::string t = table;
        for (int k = (int)(rng() % 4) + 1; k > 0; k--) {
            size_t at = rng() % t.size();
            switch (rng() % 3) {
            case 0:
                t.erase(at, 1);
                break;
            case 1:
                t[at] = noise[rng() % noise.size()];
                break;
            default:
                t.insert(t.begin() + (long)at, noise[rng() % noise.size()]);
            }
        }
        harness::write_file(path, t);
        Result r = grade({path, example("palindrome.tm"), "-j3"});
        ASSERT_GE(r.status, 0) << "signal " << r.signal << " on:\n" << t;
        ASSERT_LE(r.status, 2) << t;
        if (r.status == 2) {
            refused++;
            EXPECT_EQ(r.out, "") << t;
            EXPECT_NE(r.err.find(path), std::string::npos) << t;
        } else {
            EXPECT_EQ(r.err, "") << t;
            EXPECT_NE(r.out.find("palindrome.tm: "), std::string::npos) << t;
        }
    }
    EXPECT_GT(refused, 10);
    EXPECT_LT(refused, 140);
}

// --- several machines ---

TEST(GradeClass, EachMachineThenTheClassAtAGlance) {
    TempDir dir;
    std::string table = dir.write("t.cases", "abba final\naba accept\nab reject\n");
    std::vector<std::string> args = {
        table,
        example("palindrome.tm"),
        dir.write("wrong.tm", wrong_palindrome()),
        dir.write("broken.tm", "(0, a0) -> (1, b0, R)\n(0, b0) -> (1, b0 R)\n"),
        dir.file("missing.tm"),
        "1RB1LB_1LA1RZ",
        dir.write("forever.tm", FOREVER),
    };
    args.push_back("--max-steps");
    args.push_back("500");
    Result r = grade_in(dir, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    // The class table's names are the paths as given: the folder is left
    // out only after the columns are aligned.
    std::string pal = example("palindrome.tm"), d = dir.path() + "/";
    size_t width = 0;
    for (size_t i = 1; i < 7; i++) width = std::max(width, args[i].size());
    auto row = [&](const std::string &name, const char *rest) {
        std::string full = name[0] == '/' || name[0] == '1' || name == "machine" ? name : d + name;
        return replace_all(full + std::string(width - full.size(), ' ') + rest, d, "");
    };
    EXPECT_EQ(r.out,
              pal +
                  ":\n"
                  "ok 1 - \"abba\" final\nok 2 - \"aba\" final\nok 3 - \"ab\" empty_set\n" +
                  pal +
                  ": all 3 cases passed\n"
                  "wrong.tm:\n"
                  "ok 1 - \"abba\" final\n"
                  "not ok 2 - \"aba\": wanted final, got empty_set in state 4 after 9 steps\n"
                  "ok 3 - \"ab\" empty_set\n"
                  "wrong.tm: 2 of 3 cases passed, 1 failed\n"
                  "broken.tm:\n"
                  "broken.tm: the machine does not load:\n"
                  "  ERROR - wrong format or read error in state-transition function file\n"
                  "  The error occured at the 2. element\n"
                  "not ok 1 - \"abba\": the machine does not load\n"
                  "not ok 2 - \"aba\": the machine does not load\n"
                  "not ok 3 - \"ab\": the machine does not load\n"
                  "broken.tm: 0 of 3 cases passed, 3 failed\n"
                  "missing.tm:\n"
                  "missing.tm: the machine does not load:\n"
                  "  ERROR - can not open state-transition function\n"
                  "not ok 1 - \"abba\": the machine does not load\n"
                  "not ok 2 - \"aba\": the machine does not load\n"
                  "not ok 3 - \"ab\": the machine does not load\n"
                  "missing.tm: 0 of 3 cases passed, 3 failed\n"
                  "1RB1LB_1LA1RZ:\n"
                  "not ok 1 - \"abba\": wanted final, got empty_set in state 0 after 0 steps\n"
                  "not ok 2 - \"aba\": wanted final, got empty_set in state 0 after 0 steps\n"
                  "ok 3 - \"ab\" empty_set\n"
                  "1RB1LB_1LA1RZ: 1 of 3 cases passed, 2 failed\n"
                  "forever.tm:\n"
                  "not ok 1 - \"abba\": wanted final, got step_limit in state 0 after 500 steps "
                  "(--max-steps 500)\n"
                  "not ok 2 - \"aba\": wanted final, got step_limit in state 1 after 500 steps "
                  "(--max-steps 500)\n"
                  "not ok 3 - \"ab\": wanted empty_set, got step_limit in state 0 after 500 "
                  "steps (--max-steps 500)\n"
                  "forever.tm: 0 of 3 cases passed, 3 failed\n"
                  "\n" +
                  row("machine", "  passed  failed\n") + row(pal, "       3       0\n") +
                  row("wrong.tm", "       2       1\n") +
                  row("broken.tm", "       0       3  does not load\n") +
                  row("missing.tm", "       0       3  does not load\n") +
                  row("1RB1LB_1LA1RZ", "       1       2\n") +
                  row("forever.tm", "       0       3\n") + "1 of 6 machines pass every case\n");

    // The same from one worker or from many.
    args.push_back("-j1");
    EXPECT_EQ(grade_in(dir, args).out, r.out);
}

TEST(GradeClass, German) {
    TempDir dir;
    std::string table = dir.write("t.cases", "aba final\n");
    Result r = grade({"-g", table, dir.write("wrong.tm", wrong_palindrome()),
                      dir.write("broken.tm", "(0, a0)")});
    // the class table aligned for the whole paths
    std::string pad(dir.path().size() + 1, ' ');
    r.out = replace_all(replace_all(r.out, pad + "  ", "  "), dir.path() + "/", "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "wrong.tm:\n"
                     "nicht ok 1 - \"aba\": erwartet final, erhalten empty_set im Zustand 4 nach "
                     "9 Schritten\n"
                     "wrong.tm: 0 von 1 Faellen bestanden, 1 nicht bestanden\n"
                     "broken.tm:\n"
                     "broken.tm: der Automat laesst sich nicht laden:\n"
                     "  FEHLER - Falsches Format oder Lesefehler in "
                     "Zustandsuebergangsfunktions-Datei\n"
                     "  Der Fehler trat beim 1. Element auf\n"
                     "nicht ok 1 - \"aba\": der Automat laesst sich nicht laden\n"
                     "broken.tm: 0 von 1 Faellen bestanden, 1 nicht bestanden\n"
                     "\n"
                     "Automat    bestanden  nicht bestanden\n"
                     "wrong.tm           0                1\n"
                     "broken.tm          0                1  laedt nicht\n"
                     "0 von 2 Automaten bestehen alle Faelle\n");
}

// --- the formats ---

TEST(GradeFormats, TapReadByProve) {
    std::string prove = on_path("prove");
    if (prove.empty()) GTEST_SKIP() << "no prove (Debian: apt-get install perl)";
    TempDir dir;
    std::string table = dir.write("t.cases", "abba final\naba final # no\n\"a#b\" reject\n");
    std::string wrong = dir.write("wrong.tm", wrong_palindrome());
    Result tap = grade_in(dir, {table, example("palindrome.tm"), wrong, "--tap"});
    EXPECT_EQ(tap.status, 1);
    EXPECT_EQ(tap.out.substr(0, 100),
              ("TAP version 13\n1..6\n# " + example("palindrome.tm") + ":\nok 1 - " +
               example("palindrome.tm") + ": \"abba\" final\n")
                  .substr(0, 100));
    EXPECT_NE(tap.out.find("not ok 5 - wrong.tm: \"aba\": wanted final, got empty_set in state 4 "
                           "after 9 steps\nok 6 - wrong.tm: \"a\\#b\" empty_set\n"
                           "# wrong.tm: 2 of 3 cases passed, 1 failed\n# machine "),
              std::string::npos)
        << tap.out;

    // prove, one TAP stream for each machine, the machines as its test files.
    harness::Options o;
    o.binary = prove;
    std::string exec = std::string(DORVEX_TEST_BIN) + " " + table + " --tap";
    Result good = harness::run({"--exec", exec, example("palindrome.tm")}, "", o);
    EXPECT_EQ(good.status, 0) << good.out << good.err;
    EXPECT_NE(good.out.find("Result: PASS"), std::string::npos) << good.out;
    Result bad = harness::run({"--exec", exec, example("palindrome.tm"), wrong}, "", o);
    EXPECT_NE(bad.status, 0);
    EXPECT_NE(bad.out.find("Failed 1/3 subtests"), std::string::npos) << bad.out;
    EXPECT_NE(bad.out.find("Files=2, Tests=6"), std::string::npos) << bad.out;
    EXPECT_NE(bad.out.find("Result: FAIL"), std::string::npos) << bad.out;
}

// The JUnit file parsed by python3's XML parser: one testsuite per
// machine, one testcase per case, the failures with their messages.
TEST(GradeFormats, JunitReadByAnXmlParser) {
    std::string python = on_path("python3");
    if (python.empty()) GTEST_SKIP() << "no python3 (Debian: apt-get install python3)";
    TempDir dir;
    std::string table = dir.write("t.cases", "abba final\naba final\n\"<&>\" reject\nab\n");
    std::string xml = dir.file("out.xml");
    Result r =
        grade_in(dir, {table, example("palindrome.tm"), dir.write("wrong.tm", wrong_palindrome()),
                       dir.write("broken.tm", "(0, a0) -> (1, a0, X)\n"), "--junit", xml});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("1 of 3 machines pass every case\n"), std::string::npos) << r.out;
    const char *script = R"(
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
print(root.tag, root.get('tests'), root.get('failures'))
for s in root.findall('testsuite'):
    print(' ', s.get('name').split('/')[-1], s.get('tests'), s.get('failures'))
    for c in s.findall('testcase'):
        f = c.find('failure')
        print('   ', c.get('name'), '|', f.get('message') if f is not None else 'passed',
              '|', (f.text or '').split('\n')[-2:] if f is not None else '')
)";
    harness::Options o;
    o.binary = python;
    Result p = harness::run({"-c", script, xml}, "", o);
    EXPECT_EQ(p.err, "");
    EXPECT_EQ(p.status, 0);
    std::string t = dir.path() + "/t.cases";
    EXPECT_EQ(replace_all(p.out, dir.path() + "/", ""),
              "testsuites 12 5\n"
              "  palindrome.tm 4 0\n"
              "    1: \"abba\" final | passed | \n"
              "    2: \"aba\" final | passed | \n"
              "    3: \"<&>\" empty_set | passed | \n"
              "    4: \"ab\" | passed | \n"
              "  wrong.tm 4 1\n"
              "    1: \"abba\" final | passed | \n"
              "    2: \"aba\" final | wanted final, got empty_set in state 4 after 9 steps | "
              "['t.cases:2: wanted final, got empty_set in state 4 after 9 steps']\n"
              "    3: \"<&>\" empty_set | passed | \n"
              "    4: \"ab\" | passed | \n"
              "  broken.tm 4 4\n"
              "    1: \"abba\" final | the machine does not load | ['ERROR - wrong format or "
              "read error in state-transition function file', 'The error occured at the 1. "
              "element']\n"
              "    2: \"aba\" final | the machine does not load | ['ERROR - wrong format or read "
              "error in state-transition function file', 'The error occured at the 1. "
              "element']\n"
              "    3: \"<&>\" empty_set | the machine does not load | ['ERROR - wrong format or "
              "read error in state-transition function file', 'The error occured at the 1. "
              "element']\n"
              "    4: \"ab\" | the machine does not load | ['ERROR - wrong format or read error "
              "in state-transition function file', 'The error occured at the 1. element']\n");
}

// JSON Lines: one object per machine and case, read back by python3's
// parser; a cell's byte is its character's number.
TEST(GradeFormats, JsonLines) {
    TempDir dir;
    std::string table = dir.write("t.cases", "aba final\n\"\\xe4*\"\n");
    std::string halt = dir.write("halt.tm", "(0, \xe4 0) -> (-1, #255, R)\n");
    Result r = grade_in(dir, {table, halt, dir.write("broken.tm", "x"), "--json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "{\"machine\": \"halt.tm\", \"case\": 1, \"line\": 1, \"name\": \"\\\"aba\\\"\", "
              "\"passed\": false, \"loaded\": true, \"ending\": \"empty_set\", \"state\": 0, "
              "\"steps\": 0, \"head\": 0, \"tape\": \"aba\", \"wanted\": {\"ending\": "
              "\"final\"}, \"message\": \"wanted final, got empty_set in state 0 after 0 "
              "steps\"}\n"
              "{\"machine\": \"halt.tm\", \"case\": 2, \"line\": 2, \"name\": "
              "\"\\\"\\\\xe4*\\\"\", \"passed\": true, \"loaded\": true, \"ending\": \"final\", "
              "\"state\": -1, \"steps\": 1, \"head\": 1, \"tape\": \"\\u00ff\", \"wanted\": "
              "{}}\n"
              "{\"machine\": \"broken.tm\", \"case\": 1, \"line\": 1, \"name\": \"\\\"aba\\\"\", "
              "\"passed\": false, \"loaded\": false, \"error\": \"ERROR - wrong format or read "
              "error in state-transition function file\\nThe error occured at the 1. "
              "element\\n\", \"wanted\": {\"ending\": \"final\"}, \"message\": \"the machine "
              "does not load\"}\n"
              "{\"machine\": \"broken.tm\", \"case\": 2, \"line\": 2, \"name\": "
              "\"\\\"\\\\xe4*\\\"\", \"passed\": false, \"loaded\": false, \"error\": \"ERROR "
              "- wrong format or read error in state-transition function file\\nThe error "
              "occured at the 1. element\\n\", \"wanted\": {}, \"message\": \"the machine does "
              "not load\"}\n");
    std::string python = on_path("python3");
    if (python.empty()) GTEST_SKIP() << "no python3 (Debian: apt-get install python3)";
    harness::Options o;
    o.binary = python;
    o.stdin_mode = harness::Stdin::File;
    o.stdin_file = dir.write("out.jsonl", r.out);
    Result p =
        harness::run({"-c", "import sys, json\nfor l in sys.stdin:\n    d = json.loads(l)\n"
                            "    print(d['case'], d['passed'], [ord(c) for c in d.get('tape', "
                            "'')])"},
                     "", o);
    EXPECT_EQ(p.out, "1 False [97, 98, 97]\n2 True [255]\n1 False []\n2 False []\n");
}

// --- the command line and the terminal ---

TEST(GradeCommandLine, UsageErrorsAndStatus) {
    TempDir dir;
    std::string table = dir.write("t.cases", "a final\n");
    const std::vector<std::vector<std::string>> wrong = {
        {},
        {table},
        {table, example("palindrome.tm"), "--tap", "--json"},
        {table, example("palindrome.tm"), "-j", "0"},
        {table, example("palindrome.tm"), "-jx"},
        {table, example("palindrome.tm"), "--max-steps"},
        {table, example("palindrome.tm"), "--max-steps", "0"},
        {table, example("palindrome.tm"), "--undefined", "maybe"},
        {table, example("palindrome.tm"), "--colour"},
        {dir.file("none.cases"), example("palindrome.tm")},
    };
    for (const auto &args : wrong) {
        Result r = grade(args);
        EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("dorvex-test: ", 0), 0u) << r.err;
    }
    Result v = grade({"--version"});
    EXPECT_EQ(v.out, std::string("dorvex-test ") + VERSION_TEXT + "\n");
    EXPECT_EQ(grade({"--help"}).status, 0);
    // -- ends the options: a machine in the text form that begins with -
    std::string blank = dir.write("blank.cases", "\"\" final tape=1\n");
    EXPECT_EQ(grade({blank, "------"}).status, 2);
    Result d = grade_in(dir, {"--", blank, "------"});
    EXPECT_EQ(d.out, "ok 1 - \"\" final tape=\"1\"\n------: 1 case passed\n");
    EXPECT_EQ(d.status, 0) << d.err;
    // results that cannot be written
    if (access("/dev/full", W_OK) == 0) {
        Result full = grade({table, example("palindrome.tm"), "--junit", "/dev/full"});
        EXPECT_EQ(full.status, 2);
        EXPECT_NE(full.err.find("can not write the JUnit file '/dev/full'"), std::string::npos)
            << full.err;
    }
}

// On a terminal: the same lines, and the terminal as it was.
TEST(GradeCommandLine, OnATerminal) {
    TempDir dir;
    std::string forever = dir.write("forever.tm", FOREVER);
    std::string table = dir.write("t.cases", "ab final\n");
    harness::Pty pty;
    struct termios before = pty.settings();
    ASSERT_TRUE(pty.start({table, forever, "--max-steps", "20000000", "-j1"}, [] {
        harness::Options o;
        o.binary = DORVEX_TEST_BIN;
        return o;
    }()));
    ASSERT_TRUE(pty.wait_exit(60));
    EXPECT_EQ(pty.status(), 1);
    EXPECT_EQ(replace_all(pty.output(), dir.path() + "/", ""),
              harness::crlf("not ok 1 - \"ab\": wanted final, got step_limit in state 0 after "
                            "20000000 steps (--max-steps 20000000)\n"
                            "forever.tm: 0 of 1 cases passed, 1 failed\n"));
    EXPECT_TRUE(harness::same_settings(before, pty.settings()));
}

} // namespace
