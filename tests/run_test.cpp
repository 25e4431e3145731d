// Whole runs through pipes: machine, tape, options and key bytes in; the
// complete console output, the exit status and the tape copy out.
//
// Keys from a pipe: each byte is one key press. Without -e every step polls
// once and takes a key while there are any; with -e a step polls once and
// then waits for one more. Once the input has ended, every wait (questions,
// single-step wait) ends as if ESC had been pressed.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "harness.h"
#include "run_texts.h"

namespace {

// The tape copy is there with exactly these bytes, or (nullopt) not there.
void expect_copy(const std::string &path, const std::optional<std::string> &want) {
    bool exists = false;
    std::string copy = harness::read_file(path, &exists);
    EXPECT_EQ(exists, want.has_value());
    if (want) {
        EXPECT_EQ(copy, *want);
    }
}

using namespace run_texts;

// --- the table ---

enum class Copy { Written, NotAsked, Unwritable, DiskFull };

struct Case {
    std::string name;
    Lang lang;
    Mode mode;
    std::string machine;
    std::string tape;
    std::string keys;
    std::string out;
    int status;
    std::optional<std::string> copy; // nullopt: no copy file must exist
    Copy copy_path = Copy::Written;
};

// Runs forever, a -> b -> c -> a in place; the copy tells how many steps ran.
const char *const CYCLE = "(0, a0) -> (0, b0, N)\n(0, b0) -> (0, c0, N)\n(0, c0) -> (0, a0, N)\n";

std::string lang_name(Lang l) { return l == DE ? "De" : "En"; }

std::string key_name(char k) {
    switch (k) {
    case '\n':
        return "Newline";
    case '\r':
        return "Return";
    case ESC:
        return "Esc";
    default:
        return std::string(1, k);
    }
}

std::vector<Case> terminations() {
    std::vector<Case> v;
    for (Lang l : {EN, DE}) {
        std::string n = lang_name(l);
        // Writes x, then at 'b' writes y and moves right off the tape: a blank
        // cell is added at the right end before the final state is reported.
        v.push_back({"Final" + n, l, PLAIN, "(0, a0) -> (0, x0, R)\n(0, b0) -> (-1, y0, R)\n", "ab",
                     "n", whole(l, PLAIN, NO, "", FINAL, NO), 0, "xy*"});
        v.push_back({"EmptySet" + n, l, PLAIN, "(0, a0) -> (0, x0, R)\n", "ab", "n",
                     whole(l, PLAIN, NO, "", EMPTY_SET, NO), 0, "xb"});
        v.push_back({"TapeLimitRight" + n, l, LINEAR,
                     "(0, a0) -> (0, x0, R)\n(0, b0) -> (0, y0, R)\n", "ab", "n",
                     whole(l, LINEAR, NO, "", TAPE_LIMIT, NO), 0, "xy"});
        v.push_back({"OutOfMemoryCode" + n, l, PLAIN, "(0, a0) -> (-4, x0, R)\n", "ab", "n",
                     whole(l, PLAIN, NO, "", OUT_OF_MEMORY, NO), 0, "xb"});
        // The first step's poll reads 'x', the second's ESC; that second step
        // still completes and the third does not run.
        v.push_back({"ManualStop" + n, l, PLAIN, CYCLE, "a", "nx" + Esc,
                     whole(l, PLAIN, NO, "", STOPPED, NO), 0, "c"});
    }
    return v;
}

std::vector<Case> traces() {
    std::vector<Case> v;
    for (Lang l : {EN, DE}) {
        std::string n = lang_name(l);
        // Step 1: poll 'k', wait 'k'; step 2: poll 'k', the wait meets the end
        // of input (ESC), but the step set the final state, which wins.
        v.push_back({"TraceFinal" + n, l, STEP, "(0, a0) -> (1, b0, R)\n(1, b0) -> (-1, c0, L)\n",
                     "ab", "nkkk",
                     whole(l, STEP, NO, "(0,a)->(1,b,R)\n(1,b)->(SF,c,L)\n", FINAL, NO), 0, "bc"});
        v.push_back(
            {"TraceEmptySet" + n, l, STEP, "(0, a0) -> (1, b0, R)\n", "aa", "nkkk",
             whole(l, STEP, NO, "(0,a)->(1,b,R)\n(1,a)->" + empty_set_line(l), EMPTY_SET, NO), 0,
             "ba"});
        // No rule at all: the first step ends the run without a wait, so the
        // second question gets the key after the one the poll took.
        v.push_back({"TraceNoRules" + n, l, STEP, "{ no rules }\n", "ab", "nky",
                     whole(l, STEP, NO, "(0,a)->" + empty_set_line(l), EMPTY_SET, "ab"), 0, "ab"});
        // Empty tape, linear bounded: no step, no poll, the empty-set line alone.
        v.push_back(
            {"TraceEmptyTapeLinear" + n, l, LINEAR_STEP, "(0, *0) -> (-1, x0, N)\n", "", "yy",
             whole(l, LINEAR_STEP, empty_tape(l), empty_set_line(l), EMPTY_SET, empty_tape(l)), 0,
             ""});
    }
    // Empty tape, unbounded: the run starts on one blank cell.
    v.push_back({"TraceEmptyTape", EN, STEP, "(0, *0) -> (-1, x0, N)\n", "", "ykky",
                 whole(EN, STEP, empty_tape(EN), "(0,*)->(SF,x,N)\n", FINAL, "x"), 0, "x"});
    // -3 and -4 as next states: the step writes and moves (adding a blank cell
    // at the right and at the left end), then the code's message follows.
    v.push_back({"TraceTapeLimitCode", EN, STEP, "(0, a0) -> (-3, b0, R)\n", "a", "nkk",
                 whole(EN, STEP, NO, "(0,a)->(-3,b,R)\n", TAPE_LIMIT, NO), 0, "b*"});
    v.push_back({"TraceOutOfMemoryCode", EN, STEP, "(0, a0) -> (-4, b0, L)\n", "a", "nkk",
                 whole(EN, STEP, NO, "(0,a)->(-4,b,L)\n", OUT_OF_MEMORY, NO), 0, "*b"});
    // -5 is an ordinary state: rules lead into it and out of it.
    v.push_back({"TraceMinusFive", EN, STEP, "(0, a0) -> (-5, b0, R)\n(-5, c0) -> (-1, d0, N)\n",
                 "ac", "nkkkk",
                 whole(EN, STEP, NO, "(0,a)->(-5,b,R)\n(-5,c)->(SF,d,N)\n", FINAL, NO), 0, "bd"});
    // Blank cells at both ends: left of 'a', then right of the written cells;
    // both reads see '*'.
    v.push_back(
        {"BlanksAtBothEnds", EN, STEP,
         "(0, a0) -> (1, x0, L)\n(1, *0) -> (2, y0, R)\n(2, x0) -> (3, z0, R)\n"
         "(3, *0) -> (-1, w0, N)\n",
         "a", "nkkkkkkkk",
         whole(EN, STEP, NO, "(0,a)->(1,x,L)\n(1,*)->(2,y,R)\n(2,x)->(3,z,R)\n(3,*)->(SF,w,N)\n",
               FINAL, NO),
         0, "yzw"});
    // Move N: the next read sees the symbol just written.
    v.push_back({"MoveN", EN, STEP, "(0, a0) -> (1, b0, N)\n(1, b0) -> (-1, c0, N)\n", "a", "nkkkk",
                 whole(EN, STEP, NO, "(0,a)->(1,b,N)\n(1,b)->(SF,c,N)\n", FINAL, NO), 0, "c"});
    // Bytes above 127: read from the tape, looked up by '#' and by the raw
    // character, written, traced and saved unchanged.
    v.push_back({"HighBytes", EN, STEP,
                 "(0, #233) -> (1, \xc8"
                 "0, R)\n(1, \xc8"
                 "0) -> (-1, #255, L)\n",
                 "\xe9\xc8", "nkkkk",
                 whole(EN, STEP, NO, "(0,\xe9)->(1,\xc8,R)\n(1,\xc8)->(SF,\xff,L)\n", FINAL, NO), 0,
                 "\xc8\xff"});
    // Next state -2 is a missing rule: nothing written, no move, no wait.
    v.push_back({"NextStateMinusTwo", EN, STEP, "(0, a0) -> (-2, x0, R)\n", "a", "nky",
                 whole(EN, STEP, NO, "(0,a)->" + empty_set_line(EN), EMPTY_SET, "a"), 0, "a"});
    v.push_back({"NextStateMinusTwoPlain", EN, PLAIN, "(0, a0) -> (-2, x0, L)\n", "a", "",
                 whole(EN, PLAIN, NO, "", EMPTY_SET, NO), 0, "a"});
    // Of two rules for (0, a) the later one in the file applies.
    v.push_back({"LastDuplicateWins", EN, STEP,
                 "(0, a0) -> (1, x0, R)\n(0, a0) -> (-1, y0, N)\n(1, *0) -> (-1, z0, N)\n", "a",
                 "nkk", whole(EN, STEP, NO, "(0,a)->(SF,y,N)\n", FINAL, NO), 0, "y"});
    return v;
}

std::vector<Case> keys_and_limits() {
    std::vector<Case> v;
    // ESC without -e read by the first step's poll: that step completes.
    v.push_back({"EscFirstStep", EN, PLAIN, CYCLE, "a", "n" + Esc,
                 whole(EN, PLAIN, NO, "", STOPPED, NO), 0, "b"});
    // ... and a code set by that step wins over the stop.
    v.push_back({"EscLosesToFinal", EN, PLAIN, "(0, a0) -> (-1, b0, N)\n", "a", "n" + Esc,
                 whole(EN, PLAIN, NO, "", FINAL, NO), 0, "b"});
    v.push_back({"EscLosesToTapeLimit", DE, LINEAR, "(0, a0) -> (0, b0, L)\n", "a", "n" + Esc,
                 whole(DE, LINEAR, NO, "", TAPE_LIMIT, NO), 0, "b"});
    // -e: an ESC taken by a step's poll counts for nothing, the answer to the
    // wait does. Step 1: poll ESC, wait 'x'; step 2: poll 'z', wait ESC; the
    // second step still writes; the question then gets 'y'.
    for (Lang l : {EN, DE})
        v.push_back({"EscAnswersWait" + lang_name(l), l, STEP, CYCLE, "a",
                     "n" + Esc + "xz" + Esc + "y",
                     whole(l, STEP, NO, "(0,a)->(0,b,N)\n(0,b)->(0,c,N)\n", STOPPED, "c"), 0, "c"});
    // ESC answering the wait of a step that reached the final state.
    v.push_back({"EscAnswersWaitAtFinal", EN, STEP, "(0, a0) -> (-1, b0, R)\n", "a",
                 "nk" + Esc + "y", whole(EN, STEP, NO, "(0,a)->(SF,b,R)\n", FINAL, "b*"), 0, "b*"});
    // -l, left end: tape limit, the written cell kept, no blank added; the
    // final state of that step loses to the tape limit.
    v.push_back({"LinearLeftEnd", EN, LINEAR, "(0, a0) -> (0, x0, L)\n", "ab", "nky",
                 whole(EN, LINEAR, NO, "", TAPE_LIMIT, "xb"), 0, "xb"});
    v.push_back({"LinearLeftEndFinal", EN, LINEAR_STEP, "(0, a0) -> (-1, x0, L)\n", "ab", "nkky",
                 whole(EN, LINEAR_STEP, NO, "(0,a)->(SF,x,L)\n", TAPE_LIMIT, "xb"), 0, "xb"});
    // -l, right end: every cell stays, none is added.
    v.push_back({"LinearRightEndFinal", EN, LINEAR_STEP,
                 "(0, a0) -> (0, x0, R)\n(0, b0) -> (-1, y0, R)\n", "ab", "nkkkky",
                 whole(EN, LINEAR_STEP, NO, "(0,a)->(0,x,R)\n(0,b)->(SF,y,R)\n", TAPE_LIMIT, "xy"),
                 0, "xy"});
    // The same machine without -l walks off the right end onto a new blank.
    v.push_back({"UnboundedRightEndFinal", EN, STEP,
                 "(0, a0) -> (0, x0, R)\n(0, b0) -> (-1, y0, R)\n", "ab", "nkkkky",
                 whole(EN, STEP, NO, "(0,a)->(0,x,R)\n(0,b)->(SF,y,R)\n", FINAL, "xy*"), 0, "xy*"});
    // Showing the tape before the run leaves the head on the first cell.
    v.push_back({"ShownBeforeRun", EN, PLAIN, "(0, a0) -> (-1, x0, N)\n(0, c0) -> (-1, z0, N)\n",
                 "abc", "yky", whole(EN, PLAIN, "abc", "", FINAL, "xbc"), 0, "xbc"});
    // An empty tape file shown at both questions, in both languages.
    for (Lang l : {EN, DE})
        v.push_back({"EmptyTapeShown" + lang_name(l), l, LINEAR, "(0, a0) -> (-1, b0, N)\n", "",
                     "yy", whole(l, LINEAR, empty_tape(l), "", EMPTY_SET, empty_tape(l)), 0, ""});
    return v;
}

// Every answer at both questions. The machine halts in its first step, whose
// poll takes the key between the two answers.
std::vector<Case> answers() {
    std::vector<Case> v;
    const char *const halt = "(0, a0) -> (-1, b0, N)\n";
    for (Lang l : {EN, DE}) {
        for (char k : std::string("yYjJ"))
            v.push_back({"Yes" + key_name(k) + lang_name(l), l, PLAIN, halt, "ab",
                         std::string(1, k) + "_" + k, whole(l, PLAIN, "ab", "", FINAL, "bb"), 0,
                         "bb"});
        for (char k : std::string("nN\n\r") + ESC + "x ")
            v.push_back({"No" + key_name(k == ' ' ? '_' : k) + lang_name(l), l, PLAIN, halt, "ab",
                         std::string(1, k) + "_" + k, whole(l, PLAIN, NO, "", FINAL, NO), 0, "bb"});
    }
    // Yes at one question only, either one.
    v.push_back({"YesFirstOnly", EN, PLAIN, halt, "ab", "y_n",
                 whole(EN, PLAIN, "ab", "", FINAL, NO), 0, "bb"});
    v.push_back({"YesSecondOnly", DE, PLAIN, halt, "ab", "n_j",
                 whole(DE, PLAIN, NO, "", FINAL, "bb"), 0, "bb"});
    // With -e the single-step notice follows the start message directly.
    v.push_back({"YesWithSingleStep", EN, STEP, halt, "ab", "Ykkj",
                 whole(EN, STEP, "ab", "(0,a)->(SF,b,N)\n", FINAL, "bb"), 0, "bb"});
    return v;
}

std::vector<Case> failures() {
    std::vector<Case> v;
    const char *const halt = "(0, a0) -> (-1, b0, N)\n";
    // The loaders report their own errors; no question follows, status 1.
    for (Lang l : {EN, DE}) {
        std::string n = lang_name(l);
        v.push_back({"BadElement" + n, l, PLAIN, "(0, a0) -> (1, b0, R)\n(0, b) -> (1, b0, R)\n",
                     "ab", "yy",
                     banner() + init(l, false) + loading_tape(l) + "...OK\n" + loading_function(l) +
                         tr(l,
                            "\nFEHLER - Falsches Format oder Lesefehler in "
                            "Zustandsuebergangsfunktions-Datei\nDer Fehler trat beim 2. Element "
                            "auf\n",
                            "\nERROR - wrong format or read error in state-transition function "
                            "file\nThe error occured at the 2. element\n"),
                     1, std::nullopt});
        // An unwritable copy path: the save's message, the closing message,
        // status 0.
        v.push_back({"CopyUnwritable" + n, l, PLAIN, halt, "ab", "n",
                     prologue(l, PLAIN) + before(l, NO) + start(l, false) + ending(l, FINAL) +
                         after(l, NO) + saving(l) +
                         tr(l, "\nFEHLER - Kann seperate Band-Datei nicht oeffnen\n",
                            "\nERROR - can not open tape file\n") +
                         closing(l),
                     0, std::nullopt, Copy::Unwritable});
    }
    // A copy that opens but cannot take its bytes: the write error's message.
    for (Lang l : {EN, DE})
        v.push_back({"CopyDiskFull" + lang_name(l), l, PLAIN, halt, "ab", "n",
                     prologue(l, PLAIN) + before(l, NO) + start(l, false) + ending(l, FINAL) +
                         after(l, NO) + saving(l) +
                         tr(l, "\nFEHLER - Kann Daten nicht in seperate Band-Datei speichern\n",
                            "\nERROR - can not store data into separate tape file\n") +
                         closing(l),
                     0, std::nullopt, Copy::DiskFull});
    // Without a copy path the save is skipped.
    v.push_back({"NoCopyAsked", EN, PLAIN, halt, "ab", "n",
                 prologue(EN, PLAIN) + before(EN, NO) + start(EN, false) + ending(EN, FINAL) +
                     after(EN, NO) + closing(EN),
                 0, std::nullopt, Copy::NotAsked});
    return v;
}

std::vector<Case> all_cases() {
    std::vector<Case> v;
    for (auto part : {terminations(), traces(), keys_and_limits(), answers(), failures()})
        v.insert(v.end(), part.begin(), part.end());
    return v;
}

std::vector<std::string> args_for(const Case &c, const harness::TempDir &dir) {
    std::vector<std::string> a = {dir.file("tape"), dir.file("tm")};
    if (c.lang == DE) a.push_back("-g");
    if (c.mode.linear) a.push_back("-l");
    if (c.mode.single) a.push_back("-e");
    if (c.copy_path == Copy::Written) a.push_back(dir.file("copy"));
    if (c.copy_path == Copy::Unwritable) a.push_back(dir.file("no-such-folder/copy"));
    if (c.copy_path == Copy::DiskFull) a.push_back("/dev/full");
    return a;
}

// Failures name the row, not a dump of its bytes.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class WholeRun : public ::testing::TestWithParam<Case> {};

TEST_P(WholeRun, OutputStatusAndCopy) {
    const Case &c = GetParam();
    if (c.copy_path == Copy::DiskFull && access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    harness::TempDir dir;
    dir.write("tape", c.tape);
    dir.write("tm", c.machine);
    harness::Result r = harness::run(args_for(c, dir), c.keys);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, c.status);
    expect_copy(dir.file("copy"), c.copy);
}

INSTANTIATE_TEST_SUITE_P(Pipe, WholeRun, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             return info.param.name;
                         });

// A missing tape or function file: no question, status 1, nothing saved.
TEST(LoadFailure, MissingFiles) {
    harness::TempDir dir;
    std::string tape = dir.write("tape", "ab");
    std::string tm = dir.write("tm", "(0, a0) -> (-1, b0, N)\n");
    std::string none = dir.file("none");
    for (Lang l : {EN, DE}) {
        std::vector<std::string> lang;
        if (l == DE) lang.push_back("-g");
        std::vector<std::string> a = {none, tm, dir.file("copy")};
        a.insert(a.end(), lang.begin(), lang.end());
        auto r = harness::run(a, "yy");
        EXPECT_EQ(r.out, banner() + init(l, false) + loading_tape(l) +
                             tr(l, "\nFEHLER - Kann Band-Datei nicht oeffnen\n",
                                "\nERROR - can not open tape file\n"));
        EXPECT_EQ(r.status, 1);

        a = {tape, none, dir.file("copy")};
        a.insert(a.end(), lang.begin(), lang.end());
        r = harness::run(a, "yy");
        EXPECT_EQ(r.out,
                  banner() + init(l, false) + loading_tape(l) + "...OK\n" + loading_function(l) +
                      tr(l, "\nFEHLER - Kann Zustandsuebergangsfunktions-Datei nicht oeffnen\n",
                         "\nERROR - can not open state-transition function\n"));
        EXPECT_EQ(r.status, 1);
    }
    bool exists = true;
    harness::read_file(dir.file("copy"), &exists);
    EXPECT_FALSE(exists);
}

// The run and the questions also work with no standard input at all: every
// wait ends at once as ESC.
TEST(NoInput, ClosedAndNullStdin) {
    harness::TempDir dir;
    std::string tape = dir.write("tape", "a");
    std::string tm = dir.write("tm", "(0, a0) -> (1, b0, R)\n(1, *0) -> (-1, c0, N)\n");
    for (auto mode : {harness::Stdin::Closed, harness::Stdin::DevNull}) {
        harness::Options o;
        o.stdin_mode = mode;
        auto r = harness::run({tape, tm, "-e", dir.file("copy")}, "", o);
        // The first wait answers ESC: the step completes and the run stops.
        EXPECT_EQ(r.out, whole(EN, STEP, NO, "(0,a)->(1,b,R)\n", STOPPED, NO));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(harness::read_file(dir.file("copy")), "b*");
    }
}

// --- out of memory through the allocation seam ---
//
// Cell allocations are counted from process start: two for each of the two
// Stacks, one per tape byte, then one per blank cell the run adds and one per
// cell that showing the tape moves.

harness::Result seam_run(const std::vector<std::string> &args, const std::string &keys,
                         long fail_cell) {
    harness::Options o;
    o.binary = harness::seam_program;
    o.env = {{"DORVEX_FAIL_CELL", std::to_string(fail_cell)}};
    return harness::run(args, keys, o);
}

struct SeamCase {
    std::string name;
    Lang lang;
    Mode mode;
    std::string machine;
    std::string tape;
    long fail_cell;
    std::string keys;
    std::string out;
    int status;
    std::optional<std::string> copy;
};

std::vector<SeamCase> seam_cases() {
    std::vector<SeamCase> v;
    const char *const walk_right = "(0, a0) -> (0, x0, R)\n(0, *0) -> (0, y0, R)\n";
    const char *const walk_left = "(0, a0) -> (0, x0, L)\n(0, *0) -> (0, y0, L)\n";
    for (Lang l : {EN, DE}) {
        std::string n = lang_name(l);
        // Cells 1-4 Stacks, 5 'a', 6 and 7 blanks, 8 fails: three cells written.
        // Each of the three steps polls a key; the second question gets 'y'.
        v.push_back({"WalkRight" + n, l, PLAIN, walk_right, "a", 8, "nkkky",
                     whole(l, PLAIN, NO, "", OUT_OF_MEMORY, "xyy"), 0, "xyy"});
        // Stack creation: tape_left's nodes, then tape_right's.
        for (long fail : {1, 2, 3, 4})
            v.push_back({"StackInit" + std::to_string(fail) + n, l, PLAIN, walk_right, "a", fail,
                         "yy", banner() + init(l, false) + flow_out_of_memory(l), 1, std::nullopt});
    }
    // The same walk in single-step mode: the failing step is traced, and the
    // ESC that ends its wait loses to the out-of-memory code.
    v.push_back({"WalkRightSingleStep", EN, STEP, walk_right, "a", 7, "nkkk" + Esc + "y",
                 whole(EN, STEP, NO, "(0,a)->(0,x,R)\n(0,*)->(0,y,R)\n", OUT_OF_MEMORY, "xy"), 0,
                 "xy"});
    // Empty tape: the first blank cell cannot be had; no step is made.
    v.push_back({"EmptyTapeStart", EN, STEP, walk_right, "", 5, "yy",
                 whole(EN, STEP, empty_tape(EN), "", OUT_OF_MEMORY, empty_tape(EN)), 0, ""});
    // Left end: 6 is the first blank on the left, 7 fails in the second step.
    v.push_back({"WalkLeft", EN, PLAIN, walk_left, "a", 7, "nkky",
                 whole(EN, PLAIN, NO, "", OUT_OF_MEMORY, "yx"), 0, "yx"});
    // Showing the tape moves its cells one by one: 7 is the first, 8 the
    // second. The flow reports it, releases everything and ends with 1.
    const char *const halt = "(0, a0) -> (-1, b0, N)\n";
    for (Lang l : {EN, DE}) {
        std::string n = lang_name(l);
        v.push_back({"ShowBefore" + n, l, PLAIN, halt, "ab", 7, "yy",
                     prologue(l, PLAIN) + before(l, NO) + "\n" + flow_out_of_memory(l), 1,
                     std::nullopt});
        v.push_back({"ShowAfter" + n, l, PLAIN, halt, "ab", 8, "n_y",
                     prologue(l, PLAIN) + before(l, NO) + start(l, false) + ending(l, FINAL) +
                         after(l, NO) + "\nb" + flow_out_of_memory(l),
                     1, std::nullopt});
    }
    // The tape file cannot be loaded into cells: the loader's message, status 1.
    v.push_back({"LoadTape", EN, PLAIN, halt, "abc", 6, "yy",
                 banner() + init(EN, false) + loading_tape(EN) +
                     "\nERROR - can not move data to stack : memory problem\n",
                 1, std::nullopt});
    return v;
}

void PrintTo(const SeamCase &c, std::ostream *os) { *os << c.name; }

class SeamRun : public ::testing::TestWithParam<SeamCase> {};

TEST_P(SeamRun, OutputStatusAndCopy) {
    const SeamCase &c = GetParam();
    harness::TempDir dir;
    std::vector<std::string> a = {dir.write("tape", c.tape), dir.write("tm", c.machine)};
    if (c.lang == DE) a.push_back("-g");
    if (c.mode.linear) a.push_back("-l");
    if (c.mode.single) a.push_back("-e");
    a.push_back(dir.file("copy"));
    harness::Result r = seam_run(a, c.keys, c.fail_cell);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, c.status);
    expect_copy(dir.file("copy"), c.copy);
}

INSTANTIATE_TEST_SUITE_P(Seam, SeamRun, ::testing::ValuesIn(seam_cases()),
                         [](const ::testing::TestParamInfo<SeamCase> &info) {
                             return info.param.name;
                         });

} // namespace
