// dorvex-convert end to end: text to file to text on a table of machines, the
// examples' busy beavers to their text forms, the champions' published
// figures through the converted files, the function file byte for byte, and
// every refusal with its message and status.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "generated/version.h"
#include "support/champions.h"
#include "support/harness.h"
#include "support/json.h"
#include "support/stats_run.h"

namespace {

using harness::Result;
using harness::TempDir;

Result convert(const std::vector<std::string> &args) {
    harness::Options o;
    o.binary = DORVEX_CONVERT_BIN;
    return harness::run(args, "", o);
}

std::string examples_dir() { return std::string(harness::source_dir) + "/examples"; }

std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// 26 states, no halt: every letter is a state.
std::string every_letter() {
    std::string t;
    for (char c = 'A'; c <= 'Z'; c++) {
        if (c > 'A') t += '_';
        t += std::string("1R") + (c == 'Z' ? 'A' : (char)(c + 1)) + "0LA";
    }
    return t;
}

// --- text to file to text ---

struct RoundTrip {
    std::string text;
    std::vector<std::string> to_file, to_text; // the options of each direction
    std::string back;                          // empty: the text itself
};

TEST(ConvertRoundTrip, TextToFileToText) {
    const std::vector<RoundTrip> cases = {
        {"1RB1LB_1LA1RZ", {}, {}, ""},
        {"1RB1RZ_1LB0RC_1LC1LA", {}, {}, ""},
        {"1RB1LB_1LA0LC_1RZ1LD_1RD0RA", {}, {}, ""},
        {"1RB1LC_1RC1RB_1RD0LE_1LA1LD_1RZ0LA", {}, {}, ""},
        {"1RB2LA1RA1RA_1LB1LA3RB1RZ", {}, {}, ""},      // 4 symbols
        {"1RB2LB1RZ_2LA2RB1LB", {}, {}, ""},            // 3 symbols
        {"0RA1RA2RA3RA4RA5RA6RA7RA8RA9RZ", {}, {}, ""}, // one state, 10 symbols
        {every_letter(), {}, {}, ""},
        {"1RB1LB_1LA1RH", {}, {"--halt", "H"}, ""},
        {"1RB---_1LA1RZ", {"--undefined", "empty"}, {}, ""},
        {"---1RB_0LA---", {"--undefined", "empty"}, {}, ""},        // the text starts with '-'
        {"1RB1LC_---1RB_------", {"--undefined", "empty"}, {}, ""}, // a state without rules
        // what the file cannot keep: the halting letter, and --- as a halting step
        {"1RB1LB_1LA1RH", {}, {}, "1RB1LB_1LA1RZ"},
        {"1RB1LZ_1LA1RH", {}, {"--halt", "Q"}, "1RB1LQ_1LA1RQ"},
        {"1RB---_1LA1RZ", {}, {}, "1RB1RZ_1LA1RZ"},
    };
    TempDir dir;
    for (const RoundTrip &c : cases) {
        SCOPED_TRACE(c.text);
        Result file = convert(plus(c.to_file, {c.text}));
        ASSERT_EQ(file.status, 0) << file.err;
        EXPECT_EQ(file.err, "");
        std::string path = dir.write("m.tm", file.out);
        Result text = convert(plus(c.to_text, {path}));
        EXPECT_EQ(text.status, 0) << text.err;
        EXPECT_EQ(text.err, "");
        EXPECT_EQ(text.out, (c.back.empty() ? c.text : c.back) + "\n");
    }
}

TEST(ConvertRoundTrip, ExamplesBusyBeaversGiveTheirTextForms) {
    const struct {
        const char *name, *text;
    } beavers[] = {{"busy_beaver_2", "1RB1LB_1LA1RZ"},
                   {"busy_beaver_3", "1RB1RZ_1LB0RC_1LC1LA"},
                   {"busy_beaver_4", "1RB1LB_1LA0LC_1RZ1LD_1RD0RA"}};
    for (auto &b : beavers) {
        Result r = convert({examples_dir() + "/" + b.name + ".tm"});
        EXPECT_EQ(r.status, 0) << b.name;
        EXPECT_EQ(r.out, std::string(b.text) + "\n") << b.name;
        EXPECT_EQ(r.err, "") << b.name;
    }
    Result r = convert({std::string(harness::source_dir) + "/bench/bb5.tm"});
    EXPECT_EQ(r.out, "1RB1LC_1RC1RB_1RD0LE_1LA1LD_1RZ0LA\n");
}

// A later element for the same state and symbol is the one that counts.
TEST(ConvertRoundTrip, LastElementCounts) {
    TempDir dir;
    std::string f = dir.write("m.tm", "(0, *0) -> (0, *0, L)\n(0, 10) -> (-2, 10, R)\n"
                                      "{ the later one wins }\n(0, *0) -> (1, 10, R)\n"
                                      "(1, *0) -> (0, 20, L)\n");
    Result r = convert({f});
    EXPECT_EQ(r.out, "1RB------_2LA------\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

// --- the function file, byte for byte ---

TEST(ConvertFile, TheFileOfATextForm) {
    Result r = convert({"1RB1LB_1LA1RZ"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "{ 1RB1LB_1LA1RZ\n"
                     "  from the one-line text form, by dorvex-convert.\n"
                     "  States: A = 0, B = 1.\n"
                     "  Z halts: the final state -1.\n"
                     "  Symbols: 0 = '*' (the blank), 1 = '1'.\n"
                     "}\n"
                     "\n"
                     "(0, *0) -> (1, 10, R)     { A0: 1RB }\n"
                     "(0, 10) -> (1, 10, L)     { A1: 1LB }\n"
                     "(1, *0) -> (0, 10, L)     { B0: 1LA }\n"
                     "(1, 10) -> (-1, 10, R)    { B1: 1RZ }\n");
    Result d = convert({"-g", "1RB---_1LA1RH_---1LC"});
    EXPECT_EQ(d.out, "{ 1RB---_1LA1RH_---1LC\n"
                     "  aus der einzeiligen Textform, von dorvex-convert.\n"
                     "  Zustaende: A = 0, B = 1, C = 2.\n"
                     "  H haelt an: der Endezustand -1.\n"
                     "  Symbole: 0 = '*' (das Leerzeichen), 1 = '1'.\n"
                     "  --- (undefiniert) haelt an: schreibt 1, geht nach rechts und in den "
                     "Endezustand -1.\n"
                     "}\n"
                     "\n"
                     "(0, *0) -> (1, 10, R)     { A0: 1RB }\n"
                     "(0, 10) -> (-1, 10, R)    { A1: --- haelt an }\n"
                     "(1, *0) -> (0, 10, L)     { B0: 1LA }\n"
                     "(1, 10) -> (-1, 10, R)    { B1: 1RH }\n"
                     "(2, *0) -> (-1, 10, R)    { C0: --- haelt an }\n"
                     "(2, 10) -> (2, 10, L)     { C1: 1LC }\n");
    EXPECT_EQ(d.status, 0) << d.err;
    Result e = convert({"--undefined", "empty", "1RB---_1LAZZZ"});
    EXPECT_NE(e.status, 0); // ZZZ is no transition
    Result n = convert({"--undefined", "empty", "1RB---_1LA1LA"});
    EXPECT_EQ(n.out, "{ 1RB---_1LA1LA\n"
                     "  from the one-line text form, by dorvex-convert.\n"
                     "  States: A = 0, B = 1.\n"
                     "  No transition halts.\n"
                     "  Symbols: 0 = '*' (the blank), 1 = '1'.\n"
                     "  --- (undefined) has no rule: the run ends there in the empty set.\n"
                     "}\n"
                     "\n"
                     "(0, *0) -> (1, 10, R)     { A0: 1RB }\n"
                     "                          { A1: --- no rule }\n"
                     "(1, *0) -> (0, 10, L)     { B0: 1LA }\n"
                     "(1, 10) -> (0, 10, L)     { B1: 1LA }\n");
}

// dorvex itself runs a converted file to the example's final tape.
TEST(ConvertFile, DorvexRunsTheConvertedBeavers) {
    const struct {
        const char *name, *text;
    } beavers[] = {{"busy_beaver_2", "1RB1LB_1LA1RZ"},
                   {"busy_beaver_3", "1RB1RZ_1LB0RC_1LC1LA"},
                   {"busy_beaver_4", "1RB1LB_1LA0LC_1RZ1LD_1RD0RA"}};
    TempDir dir;
    for (auto &b : beavers) {
        SCOPED_TRACE(b.name);
        std::string tm = dir.write("m.tm", convert({b.text}).out), copy = dir.file("copy");
        std::string base = examples_dir() + "/" + b.name;
        harness::Options o;
        o.stdin_mode = harness::Stdin::DevNull;
        Result r = harness::run({base + ".tape", tm, copy}, "", o);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("It has reached a final state !"), std::string::npos) << r.out;
        EXPECT_EQ(harness::read_file(copy), harness::read_file(base + ".expected"));
    }
}

#ifdef DORVEX_STATS_BIN
// --- the published figures, counted by dorvex-stats on the converted file ---

TEST(ConvertFigures, ChampionsThroughTheConvertedFile) {
    struct Case {
        std::string text, undefined, ending, steps, non_blank;
    };
    std::vector<Case> cases;
    for (const Champion &c : champions())
        cases.push_back({c.text, "halt", "final", c.steps, c.non_blank});
    cases.insert(cases.end(),
                 {
                     // --- counted as the community counts: the halting step and its 1 ...
                     {"1RB1LB_1LA---", "halt", "final", "6", "4"},
                     {"1RB1LB_1LA0LC_---1LD_1RD0RA", "halt", "final", "107", "13"},
                     // ... or as no rule: one step fewer, and that 1 is not written
                     {"1RB1LB_1LA---", "empty", "empty_set", "5", "4"},
                     {"1RB1LB_1LA0LC_---1LD_1RD0RA", "empty", "empty_set", "106", "12"},
                 });
    TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text + " --undefined " + c.undefined);
        Result file = convert({"--undefined", c.undefined, c.text});
        ASSERT_EQ(file.status, 0) << file.err;
        Result r = stats_run::stats({"/dev/null", dir.write("m.tm", file.out), "--json"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(json::field(r.out, "ending"), "\"" + c.ending + "\"") << r.out;
        EXPECT_EQ(json::field(r.out, "steps"), c.steps) << r.out;
        EXPECT_EQ(json::field(r.out, "non_blank"), c.non_blank) << r.out;
    }
}

// --- the text form where dorvex-stats takes a function file ---

using stats_run::stats;

// The report without its timing keys.
// The figures of a JSON report, without its times and the text form's own
// names of the state and the symbol (a function file has none).
std::string figures(const std::string &json) {
    std::string f = json.substr(0, json.find(", \"seconds\""));
    for (const char *key : {", \"state_letter\": ", ", \"symbol_digit\": "}) {
        size_t at = f.find(key);
        if (at != std::string::npos) f.erase(at, f.find(',', at + 2) - at);
    }
    return f;
}

TEST(TextFormArgument, StatsRunsTheTextAsItsFunctionFile) {
    const std::vector<std::vector<std::string>> runs = {
        {"1RB1LB_1LA1RZ"},
        {"1RB1LB_1LA0LC_1RZ1LD_1RD0RA"},
        {"1RB2LA1RA1RA_1LB1LA3RB1RZ"},
        {"---1RB_0LA---"}, // starts with dashes, as an option would
        {"1RB1LB_1LA0LC_---1LD_1RD0RA", "--undefined", "empty"},
        {"1RB0LA_1LA0RB", "--max-steps", "5000", "-l"},
    };
    TempDir dir;
    for (auto &run : runs) {
        SCOPED_TRACE(run[0]);
        std::vector<std::string> to_file = {run[0]};
        if (run.size() > 1 && run[1] == "--undefined") to_file = {"--undefined", run[2], run[0]};
        std::string tm = dir.write("m.tm", convert(to_file).out);
        std::vector<std::string> rest(run.begin() + 1, run.end());
        Result text = stats(plus({"/dev/null", run[0], "--json"}, rest));
        Result file = stats(plus({"/dev/null", tm, "--json"}, rest));
        EXPECT_EQ(text.status, 0) << text.err;
        EXPECT_EQ(text.err, "");
        EXPECT_EQ(figures(text.out), figures(file.out));
    }
    // the README's line
    Result r = stats({"/dev/null", "1RB1LB_1LA1RZ"});
    EXPECT_EQ(r.out.substr(0, r.out.find("Time:")),
              "Ending:    final state\n"
              "Steps:     6\n"
              "State:     -1 (Z)\n"
              "Symbol:    '1' (49), digit 1\n"
              "Head:      cell 0\n"
              "Tape:      cells -2 to 1, 4 cells, 4 not blank\n");
}

TEST(TextFormArgument, StatsNearMissesAndNames) {
    TempDir dir;
    const struct {
        std::vector<std::string> args;
        std::string err;
    } misses[] = {
        {{"/dev/null", "1RB1LC_1RC1R"},
         "dorvex-stats: 1RB1LC_1RC1R: row 2 (B) ends inside its second transition\n"
         "              1RB1LC_1RC1R\n"
         "                          ^\n"},
        {{"-g", "/dev/null", "1RB1LB_1LAZ"},
         "dorvex-stats: 1RB1LB_1LAZ: Zeile 2 (B), Uebergang 2: 'Z' ist weder eine Ziffer (das "
         "geschriebene Symbol) noch ---\n"
         "              1RB1LB_1LAZ\n"
         "                        ^\n"},
        // not the form's characters and no such file: both said, with the
        // form's own message
        {{"/dev/null", "1rb1lb_1la1rz"},
         "dorvex-stats: 1rb1lb_1la1rz: neither a file nor a machine in the text form: row 1 (A), "
         "first transition: the move is L or R, not 'r'\n"
         "              1rb1lb_1la1rz\n"
         "               ^\n"},
        {{"/dev/null", "1RB1LB_1LA1Rz"},
         "dorvex-stats: 1RB1LB_1LA1Rz: neither a file nor a machine in the text form: row 2 (B), "
         "second transition: the next state is a capital letter, not 'z'\n"
         "              1RB1LB_1LA1Rz\n"
         "                          ^\n"},
        // a name with a folder or an extension is a file that is not there
        {{"/dev/null", "missing.tm"},
         "Loading tape file...OK\nLoading state-transition function\n"
         "ERROR - can not open state-transition function\n"},
    };
    for (auto &m : misses) {
        SCOPED_TRACE(m.args[m.args.size() - 1]);
        Result r = stats(m.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, m.err);
    }
    // a file of that name comes first
    dir.write("1RB1LB_1LA1RZ", "(0, *0) -> (-1, 10, L)\n");
    harness::Options o;
    o.binary = "/bin/sh";
    Result in_dir =
        harness::run({"-c", "cd '" + dir.path() +
                                "' && exec '" DORVEX_STATS_BIN "' /dev/null 1RB1LB_1LA1RZ --json"},
                     "", o);
    EXPECT_EQ(figures(in_dir.out), "{\"ending\": \"final\", \"steps\": 1, \"state\": -1, "
                                   "\"symbol\": 42, \"head\": -1, \"leftmost\": -1, "
                                   "\"rightmost\": 0, \"cells\": 2, \"non_blank\": 1");
}
#endif

// --- refusals ---

// The caret line under a text, as dorvex-convert prints it.
std::string caret(const std::string &text, size_t at) {
    std::string pad(strlen("dorvex-convert: "), ' ');
    return pad + text + "\n" + pad + std::string(at, ' ') + "^\n";
}

TEST(ConvertErrors, TextsThatDoNotRead) {
    const struct {
        std::string text, message;
        size_t at;
    } cases[] = {
        {"1RB1LB_1LAZ",
         "row 2 (B), second transition: 'Z' is neither a digit (the symbol written) nor ---", 10},
        {"1RB--", "row 1 (A) ends inside its second transition", 5},
        {"1RB1LC_1RC1R", "row 2 (B) ends inside its second transition", 12},
        {"1RB1L_1LA1RZ", "row 1 (A) ends inside its second transition", 5},
        {"1RB1LB__1LA1RZ", "row 2 (B) is empty", 7},
        {"1RB1LB_1LA1RZ_", "row 3 (C) is empty", 14},
        {"_1RB", "row 1 (A) is empty", 0},
        {"1RB1LB_1LA", "row 2 (B) has 1 transition, row 1 (A) has 2", 10},
        {"1RB1LB_1LA1RZ1RA", "row 2 (B) has more transitions than row 1 (A), which has 2", 13},
        {"1RB1LB1LB1LB1LB1LB1LB1LB1LB1LB1LB",
         "row 1 (A) has more than 10 transitions: the symbols are the digits 0 to 9", 30},
        {every_letter() + "_1RA0LA", "more than 26 rows: the states are the letters A to Z",
         every_letter().size()},
        {"1RB1NB_1LA1RZ", "row 1 (A), second transition: the move is L or R, not 'N'", 4},
        {"1RB1L1_1LA1RZ",
         "row 1 (A), second transition: the next state is a capital letter, not '1'", 5},
        {"1RB1LB_LLA1RZ",
         "row 2 (B), first transition: 'L' is neither a digit (the symbol written) nor ---", 7},
        {"1RB-1B_1LA1RZ", "row 1 (A), second transition: an undefined transition is ---", 4},
        {"1RB--Z_1LA1RZ", "row 1 (A), second transition: an undefined transition is ---", 5},
        {"1RB1LB_1LA3RZ",
         "row 2 (B), second transition writes 3, but the machine's symbols are 0 to 1", 10},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.text);
        Result r = convert({c.text});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err,
                  "dorvex-convert: " + c.text + ": " + c.message + "\n" + caret(c.text, c.at));
    }
    Result g = convert({"-g", "1RB1LC_1RC1R"});
    EXPECT_EQ(g.err, "dorvex-convert: 1RB1LC_1RC1R: Zeile 2 (B) endet mitten in Uebergang 2\n" +
                         caret("1RB1LC_1RC1R", 12));
}

TEST(ConvertErrors, FilesWithoutATextForm) {
    const struct {
        const char *content, *message;
    } cases[] = {
        {"(0, *0) -> (1, 10, R)\n(1, a0) -> (0, 10, L)\n",
         "element 2: symbol 'a' has no text form: the symbols are * and 1 … 9"},
        {"(0, 00) -> (1, 10, R)\n",
         "element 1: symbol '0' has no text form: the symbols are * and 1 … 9"},
        {"(0, *0) -> (1, #200, R)\n",
         "element 1: written symbol #200 has no text form: the symbols are * and 1 … 9"},
        {"(0, *0) -> (1, 10, R)\n(0, 10) -> (1, 10, R)\n(1, *0) -> (0, 10, N)\n",
         "element 3: move N has no text form"},
        {"(0, *0) -> (7, 10, R)\n(26, *0) -> (0, 10, R)\n",
         "element 2: state 26 is not one of 0 … 25"},
        {"(-5, *0) -> (0, 10, R)\n", "element 1: state -5 is not one of 0 … 25"},
        {"(-1, *0) -> (0, 10, R)\n", "element 1: state -1 is not one of 0 … 25"},
        {"(0, *0) -> (1, 10, R)\n(1, *0) -> (30, 10, R)\n",
         "element 2: next state 30 is not one of 0 … 25"},
        {"(0, *0) -> (-7, 10, R)\n", "element 1: next state -7 is not one of 0 … 25"},
        {"(0, *0) -> (-3, 10, R)\n", "element 1: next state -3 has no text form"},
        {"(0, *0) -> (-4, 10, R)\n", "element 1: next state -4 has no text form"},
        {"(0, *0) -> (25, 10, R)\n(25, *0) -> (-1, 10, R)\n",
         "the halting letter Z is a state of the machine (A to Z)"},
    };
    TempDir dir;
    for (auto &c : cases) {
        SCOPED_TRACE(c.content);
        std::string f = dir.write("m.tm", c.content);
        Result r = convert({f});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        // a symbol without a text form: the option that names other bytes
        std::string hint = std::string(c.message).find("symbol") != std::string::npos
                               ? "dorvex-convert: --symbols LIST names other bytes, such as "
                                 "--symbols '*01'\n"
                               : "";
        EXPECT_EQ(r.err, "dorvex-convert: '" + f + "': " + c.message + "\n" + hint);
    }
    std::string bb2 = examples_dir() + "/busy_beaver_2.tm";
    Result h = convert({"--halt", "B", bb2});
    EXPECT_EQ(h.err, "dorvex-convert: '" + bb2 +
                         "': the halting letter B is a state of the machine (A to B)\n");
    EXPECT_EQ(h.status, 1);
}

TEST(ConvertErrors, FilesThatDoNotLoadAndNames) {
    TempDir dir;
    std::string bad = dir.write("bad.tm", "(0, *0) -> (1, 10, R)\n(0, *) -> (1, 10, R)\n");
    Result r = convert({bad});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "dorvex-convert: '" + bad +
                         "': dorvex does not load the file, the error is at element 2 "
                         "(dorvex-check shows where and why)\n");
    // neither a file nor the text form
    for (const char *name : {"no-such.tm", "1rb1lb_1la1rz", "1RB 1LB"}) {
        Result n = convert({name});
        EXPECT_EQ(n.status, 1) << name;
        EXPECT_EQ(n.err, std::string("dorvex-convert: cannot open the file '") + name + "'\n");
    }
    // a file that is there comes first, even with a name in the text form
    dir.write("1RB1LB_1LA1RZ", "(0, *0) -> (0, 10, L)\n");
    harness::Options o;
    std::string cmd = "cd '" + dir.path() + "' && exec '" DORVEX_CONVERT_BIN "' 1RB1LB_1LA1RZ";
    o.binary = "/bin/sh";
    Result in_dir = harness::run({"-c", cmd}, "", o);
    EXPECT_EQ(in_dir.out, "1LA---\n");
}

TEST(ConvertErrors, CommandLine) {
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"1RB1LB_1LA1RZ", "1RB1LB_1LA1RH"},
        {"--undefined", "never", "1RB1LB_1LA1RZ"},
        {"1RB1LB_1LA1RZ", "--undefined"},
        {"--halt", "z", "1RB1LB_1LA1RZ"},
        {"--halt", "ZZ", "1RB1LB_1LA1RZ"},
        {"--frobnicate", "1RB1LB_1LA1RZ"},
    };
    for (auto &args : bad) {
        Result r = convert(args);
        EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args[0]);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("usage: dorvex-convert"), std::string::npos) << r.err;
    }
    Result h = convert({"--help"});
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.out.rfind("usage: dorvex-convert [-g] [--undefined halt|empty] [--halt LETTER]\n"
                          "                      [--symbols LIST] MACHINE\n",
                          0),
              0u);
    EXPECT_EQ(convert({"--", "1RB1LB_1LA1RZ"}).status, 0);
    Result v = convert({"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, std::string("dorvex-convert ") + VERSION_TEXT + "\n");
    EXPECT_EQ(v.err, "");
}

} // namespace
