// Whole runs on a real pseudo-terminal, with keys typed only once the program
// shows that it waits for them: the output as the terminal shows it, the exit
// status, the tape copy, and the terminal's settings afterwards.
#include <gtest/gtest.h>

#include <string>
#include <termios.h>
#include <vector>

#include "harness.h"
#include "run_texts.h"

namespace {

using namespace run_texts;
using harness::crlf;

const char *const QUESTION_BEFORE = "\nShow tape content before machine start ? (y/n)";
const char *const QUESTION_AFTER = "\nShow tape content after termination ? (y/n) :";
const char *const QUESTION_BEFORE_DE =
    "\nInhalt des Bandes vor Start des Automaten am Bildschirm anzeigen ? (j/n) :";

class PtyRun : public ::testing::Test {
  protected:
    void SetUp() override { original = pty.settings(); }

    void launch(const std::string &machine, const std::string &tape,
                const std::vector<std::string> &options) {
        std::vector<std::string> args = {dir.write("tape", tape), dir.write("tm", machine)};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(dir.file("copy"));
        ASSERT_TRUE(pty.start(args));
    }

    // Wait until the terminal shows text (written with plain line ends),
    // then type keys.
    void type_after(const std::string &text, const std::string &keys) {
        ASSERT_TRUE(pty.wait_for(crlf(text))) << "not shown: " << text << "\nshown:\n"
                                              << pty.output();
        pty.send(keys);
    }

    void expect_raw() { EXPECT_EQ(pty.settings().c_lflag & (ICANON | ECHO | IEXTEN), 0u); }

    void finish(const std::string &expected, const std::string &copy) {
        ASSERT_TRUE(pty.wait_exit()) << pty.output();
        EXPECT_EQ(pty.output(), crlf(expected));
        EXPECT_EQ(pty.status(), 0);
        EXPECT_EQ(pty.signal(), 0);
        EXPECT_EQ(harness::read_file(dir.file("copy")), copy);
        EXPECT_TRUE(harness::same_settings(pty.settings(), original));
    }

    harness::TempDir dir;
    harness::Pty pty;
    struct termios original;
};

// A machine that never halts: ESC typed while it runs stops it.
TEST_F(PtyRun, EscStopsEndlessRun) {
    // Walks between its two cells for ever, rewriting each with itself.
    launch("(0, a0) -> (1, a0, R)\n(1, b0) -> (0, b0, L)\n", "ab", {});
    type_after(QUESTION_BEFORE, "n");
    expect_raw();
    type_after(start(EN, false), Esc);
    type_after(ending(EN, STOPPED) + QUESTION_AFTER, "y");
    finish(whole(EN, PLAIN, NO, "", STOPPED, "ab"), "ab");
}

// The same in German, with the tape shown before the run.
TEST_F(PtyRun, EscStopsEndlessRunGerman) {
    launch("(0, a0) -> (0, a0, N)\n", "a", {"-g"});
    type_after(QUESTION_BEFORE_DE, "j");
    type_after(start(DE, false), Esc);
    type_after(ending(DE, STOPPED), "n");
    finish(whole(DE, PLAIN, "a", "", STOPPED, NO), "a");
}

// Single step: each key typed after its trace line lets that step write and
// move; the step into the final state waits too.
TEST_F(PtyRun, SingleStepKeyByKey) {
    launch("(0, a0) -> (1, x0, R)\n(1, b0) -> (2, y0, L)\n(2, x0) -> (-1, z0, N)\n", "ab", {"-e"});
    type_after(QUESTION_BEFORE, "n");
    type_after("(0,a)->(1,x,R)\n", " ");
    type_after("(1,b)->(2,y,L)\n", "k");
    expect_raw();
    type_after("(2,x)->(SF,z,N)\n", "\r");
    type_after(QUESTION_AFTER, "y");
    finish(whole(EN, STEP, NO, "(0,a)->(1,x,R)\n(1,b)->(2,y,L)\n(2,x)->(SF,z,N)\n", FINAL, "zy"),
           "zy");
}

// Single step: ESC as the answer to a wait completes that step, then stops.
TEST_F(PtyRun, SingleStepEscStops) {
    launch("(0, a0) -> (0, b0, N)\n(0, b0) -> (0, c0, N)\n(0, c0) -> (0, a0, N)\n", "a", {"-e"});
    type_after(QUESTION_BEFORE, "n");
    type_after("(0,a)->(0,b,N)\n", "x");
    type_after("(0,b)->(0,c,N)\n", Esc);
    type_after(QUESTION_AFTER, "y");
    finish(whole(EN, STEP, NO, "(0,a)->(0,b,N)\n(0,b)->(0,c,N)\n", STOPPED, "c"), "c");
}

} // namespace
