// How a run ends, end to end: each of the five terminations in both
// languages, the single step trace that leads there, the tape's ends with and
// without -l, and the tape the run leaves in the copy. Rows that answer only
// waits run on a terminal too.
//
// Keys from a pipe: each byte is one key press. Without -e every step polls
// once and takes a key while there are any; with -e a step polls once and
// then waits for one more. Once the input has ended, every wait (questions,
// single step wait) ends as if ESC had been pressed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/machines.h"
#include "support/run_case.h"

namespace {

using namespace run_texts;
using run_case::answers;
using run_case::Case;
using run_case::Keys;

std::string lang_name(Lang l) { return l == DE ? "De" : "En"; }

using test_machines::CYCLE;

// Single step on a terminal: no at the first question, a key after each
// trace line, no at the second question.
Keys stepped(Lang l, const std::string &piped, const std::vector<std::string> &lines) {
    std::vector<harness::Typed> t = {{question_before(l), "n"}};
    for (const std::string &line : lines) t.push_back({line, "k"});
    t.push_back({question_after(l), "n"});
    return harness::both(piped, t);
}

std::vector<Case> terminations() {
    std::vector<Case> v;
    for (Lang l : {EN, DE}) {
        std::string n = lang_name(l);
        Keys no = answers(l, "n", "n", "n");
        // Writes x, then at 'b' writes y and moves right off the tape: a blank
        // cell is added at the right end before the final state is reported.
        v.push_back({"Final" + n, l, PLAIN, "(0, a0) -> (0, x0, R)\n(0, b0) -> (-1, y0, R)\n", "ab",
                     no, whole(l, PLAIN, NO, "", FINAL, NO), 0, "xy*"});
        v.push_back({"EmptySet" + n, l, PLAIN, "(0, a0) -> (0, x0, R)\n", "ab", no,
                     whole(l, PLAIN, NO, "", EMPTY_SET, NO), 0, "xb"});
        v.push_back({"TapeLimitRight" + n, l, LINEAR,
                     "(0, a0) -> (0, x0, R)\n(0, b0) -> (0, y0, R)\n", "ab", no,
                     whole(l, LINEAR, NO, "", TAPE_LIMIT, NO), 0, "xy"});
        v.push_back({"OutOfMemoryCode" + n, l, PLAIN, "(0, a0) -> (-4, x0, R)\n", "ab", no,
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
                     "ab", stepped(l, "nkkk", {"(0,a)->(1,b,R)\n", "(1,b)->(SF,c,L)\n"}),
                     whole(l, STEP, NO, "(0,a)->(1,b,R)\n(1,b)->(SF,c,L)\n", FINAL, NO), 0, "bc"});
        v.push_back(
            {"TraceEmptySet" + n, l, STEP, "(0, a0) -> (1, b0, R)\n", "aa",
             stepped(l, "nkkk", {"(0,a)->(1,b,R)\n"}),
             whole(l, STEP, NO, "(0,a)->(1,b,R)\n(1,a)->" + empty_set_line(l), EMPTY_SET, NO), 0,
             "ba"});
        // No rule at all: the first step ends the run without a wait, so the
        // second question gets the key after the one the poll took.
        v.push_back({"TraceNoRules" + n, l, STEP, "{ no rules }\n", "ab",
                     answers(l, "nky", "n", "y"),
                     whole(l, STEP, NO, "(0,a)->" + empty_set_line(l), EMPTY_SET, "ab"), 0, "ab"});
        // Empty tape, linear bounded: no step, no poll, the empty-set line alone.
        v.push_back(
            {"TraceEmptyTapeLinear" + n, l, LINEAR_STEP, "(0, *0) -> (-1, x0, N)\n", "",
             answers(l, "yy", "y", "y"),
             whole(l, LINEAR_STEP, empty_tape(l), empty_set_line(l), EMPTY_SET, empty_tape(l)), 0,
             ""});
    }
    // Empty tape, unbounded: the run starts on one blank cell.
    v.push_back({"TraceEmptyTape", EN, STEP, "(0, *0) -> (-1, x0, N)\n", "", "ykky",
                 whole(EN, STEP, empty_tape(EN), "(0,*)->(SF,x,N)\n", FINAL, "x"), 0, "x"});
    // -3 and -4 as next states: the step writes and moves (adding a blank cell
    // at the right and at the left end), then the code's message follows.
    v.push_back({"TraceTapeLimitCode", EN, STEP, "(0, a0) -> (-3, b0, R)\n", "a",
                 stepped(EN, "nkk", {"(0,a)->(-3,b,R)\n"}),
                 whole(EN, STEP, NO, "(0,a)->(-3,b,R)\n", TAPE_LIMIT, NO), 0, "b*"});
    v.push_back({"TraceOutOfMemoryCode", EN, STEP, "(0, a0) -> (-4, b0, L)\n", "a",
                 stepped(EN, "nkk", {"(0,a)->(-4,b,L)\n"}),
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
         "a",
         stepped(EN, "nkkkkkkkk",
                 {"(0,a)->(1,x,L)\n", "(1,*)->(2,y,R)\n", "(2,x)->(3,z,R)\n", "(3,*)->(SF,w,N)\n"}),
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
                 "\xe9\xc8",
                 stepped(EN, "nkkkk", {"(0,\xe9)->(1,\xc8,R)\n", "(1,\xc8)->(SF,\xff,L)\n"}),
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

// The ends of the tape with and without -l.
std::vector<Case> tape_ends() {
    std::vector<Case> v;
    // -l, left end: tape limit, the written cell kept, no blank added; the
    // final state of that step loses to the tape limit.
    v.push_back({"LinearLeftEnd", EN, LINEAR, "(0, a0) -> (0, x0, L)\n", "ab",
                 answers(EN, "nky", "n", "y"), whole(EN, LINEAR, NO, "", TAPE_LIMIT, "xb"), 0,
                 "xb"});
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
    // Every byte value of a cell reaches the copy unchanged.
    const std::string bytes("\x00\xff\x0d\x0a\x1a\x00\xff\x0d\x0a\x1a", 10);
    v.push_back({"EveryByteReachesTheCopy", EN, PLAIN,
                 "(0, #0) -> (-1, #0, N)\n(0, #255) -> (-1, #255, N)\n", bytes, "",
                 whole(EN, PLAIN, NO, "", FINAL, NO), 0, bytes});
    return v;
}

std::vector<Case> all_cases() {
    std::vector<Case> v;
    for (auto part : {terminations(), traces(), tape_ends()})
        v.insert(v.end(), part.begin(), part.end());
    return v;
}

class Termination : public ::testing::TestWithParam<run_case::Run> {};

TEST_P(Termination, OutputStatusAndCopy) { run_case::expect_run(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Terminations, Termination,
                         ::testing::ValuesIn(run_case::each_via(all_cases())), run_case::run_name);

} // namespace
