// The word to the keyboard that an ESC byte reached the terminal: it makes
// the exit wait for the terminal's answers, so it must come only where the
// byte went to a terminal (a shown tape, a trace line on a terminal) and
// never where standard output is a pipe or a file, which cannot answer.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <pty.h>
#include <string>
#include <unistd.h>

#include "driver/console.h"
#include "machine/loop.h"
#include "support/program_state.h"
#include "tape/tape.h"

namespace {

int escape_words = 0;
void count_escape(void) { escape_words++; }

enum class Out { Pipe, File, Terminal };

// Standard output on out while f runs; the number of words the hook got.
template <class F> int words_with_stdout(Out out, F f) {
    int fds[2] = {-1, -1};
    if (out == Out::Pipe) {
        EXPECT_EQ(pipe(fds), 0);
    }
    if (out == Out::File) {
        FILE *t = tmpfile();
        fds[1] = dup(fileno(t));
        fclose(t);
    }
    if (out == Out::Terminal) {
        EXPECT_EQ(openpty(&fds[0], &fds[1], nullptr, nullptr, nullptr), 0);
    }
    fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    dup2(fds[1], STDOUT_FILENO);
    escape_words = 0;
    void (*before)(void) = console_escape_hook;
    console_escape_hook = count_escape;
    f();
    fflush(stdout);
    console_escape_hook = before;
    dup2(saved, STDOUT_FILENO);
    close(saved);
    for (int fd : fds)
        if (fd >= 0) close(fd);
    return escape_words;
}

struct EscapeCase {
    const char *name;
    Out out;
    std::string tape;
    int words; // with the tape shown and a trace line of its first cell
};

class EscapeOut : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeOut, OnlyWhereTheTerminalGotTheByte) {
    const EscapeCase &c = GetParam();
    long live = program_fresh();
    for (char b : c.tape) ASSERT_EQ(stack_append(&tape_right, b), 1);
    EXPECT_EQ(words_with_stdout(c.out, [] { ASSERT_EQ(show_tape(), 1); }), c.words) << "shown tape";
    EXPECT_EQ(words_with_stdout(c.out, [&] { loop_trace_from(0, c.tape[0]); }), c.words)
        << "trace line";
    program_released(live);
}

INSTANTIATE_TEST_SUITE_P(Console, EscapeOut,
                         ::testing::Values(EscapeCase{"EscOnTerminal", Out::Terminal, "\x1b[6n", 1},
                                           EscapeCase{"EscOnPipe", Out::Pipe, "\x1b[6n", 0},
                                           EscapeCase{"EscInFile", Out::File, "\x1b[6n", 0},
                                           EscapeCase{"NoEscOnTerminal", Out::Terminal, "[6n", 0}),
                         [](const ::testing::TestParamInfo<EscapeCase> &i) {
                             return std::string(i.param.name);
                         });

} // namespace
