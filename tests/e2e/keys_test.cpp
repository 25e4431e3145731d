// Keys and questions, end to end: the yes and no keys at both questions,
// bytes from a pipe as key presses and the end of input, single keys on a
// terminal (no Enter, no echo), keys that a terminal sends as several bytes,
// and ESC, which stops a run (on a terminal, with the rest of the sequence
// that the key sent). Each row runs through a pipe, on a terminal,
// or both.
//
// Keys from a pipe: each byte is one key press. Without -e every step polls
// once and takes a key while there are any; with -e a step polls once and
// then waits for one more. Once the input has ended, every wait (questions,
// single step wait) ends as if ESC had been pressed. On a terminal a key is
// typed only once the program shows that it waits for it, so a step's poll
// finds none.
#include <gtest/gtest.h>

#include <string>
#include <termios.h>
#include <vector>

#include "support/harness.h"
#include "support/machines.h"
#include "support/run_case.h"

namespace {

using namespace run_texts;
using harness::Stdin;
using harness::typed;
using run_case::answers;
using run_case::Case;

std::string lang_name(Lang l) { return l == DE ? "De" : "En"; }

std::string key_name(char k) {
    switch (k) {
    case '\n':
        return "Newline";
    case '\r':
        return "Return";
    case ESC:
        return "Esc";
    case ' ':
        return "_";
    default:
        return std::string(1, k);
    }
}

using test_machines::CYCLE;
const char *const HALT = "(0, a0) -> (-1, b0, N)\n";
// Two steps on the tape "ab": a -> x, right; b -> y, right into the final
// state, which adds a blank on the right: "xy*".
const char *const TWO_STEPS = "(0, a0) -> (0, x0, R)\n(0, b0) -> (-1, y0, R)\n";

// Every answer at both questions. The machine halts in its first step, whose
// poll takes the piped key between the two answers.
std::vector<Case> questions() {
    std::vector<Case> v;
    for (Lang l : {EN, DE}) {
        for (char k : std::string("yYjJ")) {
            std::string key(1, k);
            v.push_back({"Yes" + key_name(k) + lang_name(l), l, PLAIN, HALT, "ab",
                         answers(l, key + "_" + key, key, key),
                         whole(l, PLAIN, "ab", "", FINAL, "bb"), 0, "bb"});
        }
        for (char k : std::string("nN\n\r") + ESC + "x ") {
            std::string key(1, k);
            v.push_back({"No" + key_name(k) + lang_name(l), l, PLAIN, HALT, "ab",
                         answers(l, key + "_" + key, key, key), whole(l, PLAIN, NO, "", FINAL, NO),
                         0, "bb"});
        }
    }
    // Yes at one question only, either one.
    v.push_back({"YesFirstOnly", EN, PLAIN, HALT, "ab", answers(EN, "y_n", "y", "n"),
                 whole(EN, PLAIN, "ab", "", FINAL, NO), 0, "bb"});
    v.push_back({"YesSecondOnly", DE, PLAIN, HALT, "ab", answers(DE, "n_j", "n", "j"),
                 whole(DE, PLAIN, NO, "", FINAL, "bb"), 0, "bb"});
    // With -e the single step notice follows the start message directly.
    v.push_back({"YesWithSingleStep", EN, STEP, HALT, "ab",
                 harness::both("Ykkj", {{question_before(EN), "Y"},
                                        {"(0,a)->(SF,b,N)\n", "k"},
                                        {question_after(EN), "j"}}),
                 whole(EN, STEP, "ab", "(0,a)->(SF,b,N)\n", FINAL, "bb"), 0, "bb"});
    // Showing the tape before the run leaves the head on the first cell.
    v.push_back({"ShownBeforeRun", EN, PLAIN, "(0, a0) -> (-1, x0, N)\n(0, c0) -> (-1, z0, N)\n",
                 "abc", answers(EN, "yky", "y", "y"), whole(EN, PLAIN, "abc", "", FINAL, "xbc"), 0,
                 "xbc"});
    // An empty tape file shown at both questions, in both languages.
    for (Lang l : {EN, DE})
        v.push_back({"EmptyTapeShown" + lang_name(l), l, LINEAR, "(0, a0) -> (-1, b0, N)\n", "",
                     answers(l, "yy", "y", "y"),
                     whole(l, LINEAR, empty_tape(l), "", EMPTY_SET, empty_tape(l)), 0, ""});
    // Unbounded: the empty tape shown before the run, the blank cell that the
    // run added shown after it, and saved.
    v.push_back({"EmptyTapeThenBlankShown", EN, PLAIN, "(0, *0) -> (-1, *0, N)\n", "",
                 typed({{question_before(EN), "y"}, {question_after(EN), "y"}}),
                 whole(EN, PLAIN, empty_tape(EN), "", FINAL, "*"), 0, "*"});
    return v;
}

// Bytes from a pipe or a file as key presses, and the end of the input.
std::vector<Case> piped() {
    std::vector<Case> v;
    const std::string steps = "(0,a)->(0,x,R)\n";
    v.push_back({"EndOfInputAnswersNo", EN, PLAIN, TWO_STEPS, "ab", "",
                 whole(EN, PLAIN, NO, "", FINAL, NO), 0, "xy*"});
    v.push_back({"OneYes", EN, PLAIN, TWO_STEPS, "ab", "y", whole(EN, PLAIN, "ab", "", FINAL, NO),
                 0, "xy*"});
    // The run's first step takes the second key; question 2 meets the end.
    v.push_back({"SecondKeyTakenByTheRun", EN, PLAIN, TWO_STEPS, "ab", "yy",
                 whole(EN, PLAIN, "ab", "", FINAL, NO), 0, "xy*"});
    // One key per step poll, then the next byte answers question 2.
    v.push_back({"OneBytePerPoll", EN, PLAIN, TWO_STEPS, "ab", "nxxy",
                 whole(EN, PLAIN, NO, "", FINAL, "xy*"), 0, "xy*"});
    // No step runs on an empty bounded tape, so both keys reach the questions.
    v.push_back({"EnterIsAKeyOfItsOwn", EN, LINEAR, TWO_STEPS, "", "\nY",
                 whole(EN, LINEAR, NO, "", EMPTY_SET, empty_tape(EN)), 0, ""});
    v.push_back({"SingleStepWithoutKeysStopsAtTheFirstWait", EN, STEP, TWO_STEPS, "ab", "",
                 whole(EN, STEP, NO, steps, STOPPED, NO), 0, "xb"});
    for (Stdin in : {Stdin::Closed, Stdin::DevNull}) {
        std::string n = in == Stdin::Closed ? "Closed" : "DevNull";
        v.push_back(Case{"SingleStepStandardInput" + n, EN, STEP, TWO_STEPS, "ab", "",
                         whole(EN, STEP, NO, steps, STOPPED, NO), 0, "xb"}
                        .with_stdin(in));
        // The first wait answers ESC: the step completes and the run stops.
        v.push_back(Case{"NoStandardInput" + n, EN, STEP,
                         "(0, a0) -> (1, b0, R)\n(1, *0) -> (-1, c0, N)\n", "a", "",
                         whole(EN, STEP, NO, "(0,a)->(1,b,R)\n", STOPPED, NO), 0, "b*"}
                        .with_stdin(in));
    }
    // Step 1: its poll takes 'a', its wait 'b'; step 2 waits at the end of
    // input, which ends the wait as ESC, but the final state wins.
    v.push_back({"SingleStepKeysThenEndOfInput", EN, STEP, TWO_STEPS, "ab", "nab",
                 whole(EN, STEP, NO, steps + "(0,b)->(SF,y,R)\n", FINAL, NO), 0, "xy*"});
    return v;
}

// ESC, piped and typed.
std::vector<Case> esc() {
    std::vector<Case> v;
    // Without -e, read by the first step's poll: that step completes.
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
    // On a terminal the run's poll sees ESC at once: it stops a machine that
    // never ends. This one walks between its two cells, rewriting each with
    // itself, so that the copy is the same wherever it stopped.
    const char *const pacing = "(0, a0) -> (1, a0, R)\n(1, b0) -> (0, b0, L)\n";
    v.push_back({"EscStopsEndlessRun", EN, PLAIN, pacing, "ab",
                 typed({{question_before(EN), "n"},
                        {start_message(EN), Esc},
                        {ending(EN, STOPPED) + question_after(EN), "y"}}),
                 whole(EN, PLAIN, NO, "", STOPPED, "ab"), 0, "ab"});
    v.push_back(
        {"EscStopsEndlessRunShownBefore", DE, PLAIN, "(0, a0) -> (0, a0, N)\n", "a",
         typed({{question_before(DE), "j"}, {start_message(DE), Esc}, {ending(DE, STOPPED), "n"}}),
         whole(DE, PLAIN, "a", "", STOPPED, NO), 0, "a"});
    v.push_back(
        {"EscStopsEndlessRunOnOneCell", EN, PLAIN, "(0, *0) -> (0, *0, N)\n", "*",
         typed({{question_before(EN), "n"}, {start_message(EN), Esc}, {question_after(EN), "n"}}),
         whole(EN, PLAIN, NO, "", STOPPED, NO), 0, "*"});
    // Single step: ESC as the answer to a wait completes that step, then stops.
    v.push_back({"SingleStepEscStops", EN, STEP, CYCLE, "a",
                 typed({{question_before(EN), "n"},
                        {"(0,a)->(0,b,N)\n", "x"},
                        {"(0,b)->(0,c,N)\n", Esc},
                        {question_after(EN), "y"}}),
                 whole(EN, STEP, NO, "(0,a)->(0,b,N)\n(0,b)->(0,c,N)\n", STOPPED, "c"), 0, "c"});
    return v;
}

// Single keys on a terminal, and keys that it sends as several bytes.
std::vector<Case> terminal() {
    std::vector<Case> v;
    // Each key typed after its trace line lets that step write and move; the
    // step into the final state waits too.
    v.push_back(
        {"SingleStepKeyByKey", EN, STEP,
         "(0, a0) -> (1, x0, R)\n(1, b0) -> (2, y0, L)\n(2, x0) -> (-1, z0, N)\n", "ab",
         typed({{question_before(EN), "n"},
                {"(0,a)->(1,x,R)\n", " "},
                {"(1,b)->(2,y,L)\n", "k"},
                {"(2,x)->(SF,z,N)\n", "\r"},
                {question_after(EN), "y"}}),
         whole(EN, STEP, NO, "(0,a)->(1,x,R)\n(1,b)->(2,y,L)\n(2,x)->(SF,z,N)\n", FINAL, "zy"), 0,
         "zy"});
    // A key that the terminal sends as a sequence is one key, its ESC: it
    // answers the wait and stops the run, and the rest of it is dropped, so
    // that question 2 waits for a key of its own. A key typed in the same
    // read after it is a key.
    const std::string step = single_step_notice(EN) + "(0,a)->(0,x,R)\n";
    const struct {
        const char *name, *keys;
    } sequences[] = {
        {"ArrowUp", "\x1b[A"},
        {"ArrowUpApplicationMode", "\x1bOA"},
        {"F5", "\x1b[15~"},
        {"ShiftF1", "\x1b[1;2P"},
        {"ConsoleF1", "\x1b[[A"},
        {"CursorReport", "\x1b[10;1R"},
        {"ArrowUpThenKey", "\x1b[Ay"},
    };
    for (const auto &q : sequences) {
        std::vector<harness::Typed> keys = {{question_before(EN), "n"}, {step, q.keys}};
        if (std::string(q.name) != "ArrowUpThenKey")
            keys.push_back({ending(EN, STOPPED) + question_after(EN), "y"});
        v.push_back({std::string(q.name) + "IsOneKey", EN, STEP, TWO_STEPS, "ab", typed(keys),
                     whole(EN, STEP, NO, "(0,a)->(0,x,R)\n", STOPPED, "xb"), 0, "xb"});
    }
    // From a pipe every byte is a key: the '[' answers question 2.
    v.push_back({"ArrowUpFromAPipeIsSeveralKeys", EN, PLAIN, CYCLE, "a", "n\x1b[Ay",
                 whole(EN, PLAIN, NO, "", STOPPED, NO), 0, "b"});
    v.push_back({"AltYIsSeveralKeys", EN, STEP, TWO_STEPS, "ab",
                 typed({{question_before(EN), "n"}, {step, "\x1by"}}),
                 whole(EN, STEP, NO, "(0,a)->(0,x,R)\n", STOPPED, "xb"), 0, "xb"});
    return v;
}

std::vector<Case> all_cases() {
    std::vector<Case> v;
    for (auto part : {questions(), piped(), esc(), terminal()})
        v.insert(v.end(), part.begin(), part.end());
    return v;
}

class KeysAndQuestions : public ::testing::TestWithParam<run_case::Run> {};

TEST_P(KeysAndQuestions, OutputStatusAndCopy) { run_case::expect_run(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Keys, KeysAndQuestions,
                         ::testing::ValuesIn(run_case::each_via(all_cases())), run_case::run_name);

// While a question waits the terminal is non-canonical and does not echo,
// with its signal keys and output processing as they were.
TEST(TerminalKeys, RawOnlyInWhatTheProgramNeeds) {
    harness::Files f("ab", TWO_STEPS);
    harness::Pty pty;
    struct termios before = pty.settings();
    ASSERT_TRUE(pty.start(f.args()));
    ASSERT_TRUE(pty.wait_for(harness::crlf(question_before(EN)))) << pty.output();
    struct termios during = pty.settings();
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | IEXTEN), 0u);
    EXPECT_NE(during.c_lflag & ISIG, 0u);
    EXPECT_EQ(during.c_oflag, before.c_oflag);
    EXPECT_EQ(during.c_cflag, before.c_cflag);
    EXPECT_EQ(during.c_cc[VINTR], before.c_cc[VINTR]);
    pty.send("y");
    ASSERT_TRUE(pty.answer(question_after(EN), "Y"));
    ASSERT_TRUE(pty.wait_exit());
    EXPECT_EQ(pty.status(), 0);
    EXPECT_EQ(pty.output(), harness::crlf(whole(EN, PLAIN, "ab", "", FINAL, "xy*")));
    EXPECT_TRUE(harness::same_settings(before, pty.settings()));
}

} // namespace
