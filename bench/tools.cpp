// Helpers of the benchmark script:
//
//   bench_tool gen <dir>                 write the generated machines into dir
//   bench_tool gen-keys <dir>            write the keys machine and its keys files
//   bench_tool time <out> <cmd> [args]   run cmd with standard input on /dev/null
//                                        and standard output into out; print
//                                        "<wall seconds> <peak RSS in KiB>"
//   bench_tool timein <out> <cmd> [args] the same with the tool's own standard
//                                        input (a pipe or a keys file)
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void fail(const char *what) {
    fprintf(stderr, "bench_tool: %s: %s\n", what, strerror(errno));
    exit(2);
}

FILE *open_out(const std::string &path) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) fail(path.c_str());
    return f;
}

void close_out(FILE *f) {
    if (fclose(f) != 0) fail("write");
}

// A symbol in the '#' form, so any byte can be written.
std::string sym(unsigned v) { return "#" + std::to_string(v); }

// Deterministic shuffle (xorshift), the same on every system.
uint64_t rng_state = 0x9E3779B97F4A7C15ull;
uint64_t rng() {
    rng_state ^= rng_state << 13;
    rng_state ^= rng_state >> 7;
    rng_state ^= rng_state << 17;
    return rng_state;
}

template <class T> void shuffle(std::vector<T> &v, size_t from = 0) {
    for (size_t i = v.size(); i > from + 1; i--) {
        size_t j = from + rng() % (i - from);
        std::swap(v[i - 1], v[j]);
    }
}

// A binary counter, least significant bit first between '<' and '$', counts
// up until it overflows into '$'. colors > 1 spreads the same machine over
// 2 * colors states: every step moves on to the next color, and the state
// numbers are shuffled, as is the order of the rules in the file.
void gen_counter(const std::string &dir, const char *name, int bits, uint64_t start, int colors) {
    FILE *t = open_out(dir + "/" + name + ".tape");
    fputc('<', t);
    for (int i = 0; i < bits; i++) fputc((start >> i) & 1 ? '1' : '0', t);
    fputc('$', t);
    close_out(t);

    // State numbers: the return phase of color 0 (which meets '<' first) is 0.
    std::vector<int> id(2 * colors);
    for (int i = 0; i < 2 * colors; i++) id[i] = i;
    shuffle(id, 1);
    auto ret = [&](int c) { return id[(c % colors) * 2]; };
    auto carry = [&](int c) { return id[(c % colors) * 2 + 1]; };

    std::vector<std::string> rules;
    char line[128];
    for (int c = 0; c < colors; c++) {
        snprintf(line, sizeof line, "(%d, <0) -> (%d, <0, R)\n", ret(c), carry(c + 1));
        rules.push_back(line);
        snprintf(line, sizeof line, "(%d, 00) -> (%d, 00, L)\n", ret(c), ret(c + 1));
        rules.push_back(line);
        snprintf(line, sizeof line, "(%d, 10) -> (%d, 00, R)\n", carry(c), carry(c + 1));
        rules.push_back(line);
        snprintf(line, sizeof line, "(%d, 00) -> (%d, 10, L)\n", carry(c), ret(c + 1));
        rules.push_back(line);
        snprintf(line, sizeof line, "(%d, $0) -> (-1, $0, N)\n", carry(c));
        rules.push_back(line);
    }
    if (colors > 1) shuffle(rules);
    FILE *f = open_out(dir + "/" + name + ".tm");
    fprintf(f, "{ binary counter, %d bits, least significant first, %d states }\n", bits,
            2 * colors);
    for (const std::string &r : rules) fputs(r.c_str(), f);
    close_out(f);
}

// A tape that grows by one cell per pass: a 4-digit counter (base 128, digits
// are the bytes 128..255, least significant first) counts down and is shifted
// one cell to the right in the same pass, leaving a '1' behind; the head then
// returns to the '1'. The run ends when the counter passes below zero.
void gen_grow(const std::string &dir, uint32_t start) {
    FILE *t = open_out(dir + "/grow.tape");
    for (int i = 0; i < 4; i++) fputc(128 + ((start >> (7 * i)) & 127), t);
    close_out(t);

    const int S = 0, RET = 1;
    auto pass = [](int value, int borrow) { return 2 + value * 2 + borrow; };
    FILE *f = open_out(dir + "/grow.tm");
    fputs("{ a 4-digit down counter that moves right by one cell per count }\n", f);
    for (int v = 0; v < 128; v++) // the lowest digit, decremented; a '1' stays behind
        fprintf(f, "(%d, %s) -> (%d, 10, R)\n", S, sym(128 + v).c_str(),
                v ? pass(v - 1, 0) : pass(127, 1));
    for (int y = 0; y < 128; y++) {
        for (int b = 0; b < 2; b++) {
            for (int v = 0; v < 128; v++) {
                int next = !b ? pass(v, 0) : v ? pass(v - 1, 0) : pass(127, 1);
                fprintf(f, "(%d, %s) -> (%d, %s, R)\n", pass(y, b), sym(128 + v).c_str(), next,
                        sym(128 + y).c_str());
            }
            if (b)
                fprintf(f, "(%d, *0) -> (-1, *0, N)\n", pass(y, b));
            else
                fprintf(f, "(%d, *0) -> (%d, %s, L)\n", pass(y, b), RET, sym(128 + y).c_str());
        }
    }
    for (int v = 0; v < 128; v++)
        fprintf(f, "(%d, %s) -> (%d, %s, L)\n", RET, sym(128 + v).c_str(), RET,
                sym(128 + v).c_str());
    fprintf(f, "(%d, 10) -> (%d, 10, R)\n", RET, S);
    close_out(f);
}

// A function file of states * symbols elements; the run walks the states
// once on a one-cell tape.
void gen_many_rules(const std::string &dir, int states, int symbols) {
    FILE *t = open_out(dir + "/rules1m.tape");
    fputc(0, t);
    close_out(t);
    FILE *f = open_out(dir + "/rules1m.tm");
    fprintf(f, "{ %d elements }\n", states * symbols);
    for (int s = 0; s < states; s++)
        for (int v = 0; v < symbols; v++)
            fprintf(f, "(%d, %s) -> (%d, %s, N)\n", s, sym(v).c_str(), s + 1 < states ? s + 1 : -1,
                    sym(v).c_str());
    close_out(f);
}

// A tape file of pseudo-random bytes and a machine that stops at once.
void gen_big_tape(const std::string &dir, size_t bytes) {
    FILE *t = open_out(dir + "/tape100m.tape");
    std::vector<unsigned char> buf(1 << 16);
    for (size_t done = 0; done < bytes;) {
        size_t n = bytes - done < buf.size() ? bytes - done : buf.size();
        for (size_t i = 0; i < n; i++) buf[i] = (unsigned char)(rng() >> 56);
        if (fwrite(buf.data(), 1, n, t) != n) fail("write");
        done += n;
    }
    close_out(t);
    FILE *f = open_out(dir + "/tape100m.tm");
    for (int v = 0; v < 256; v++)
        fprintf(f, "(0, %s) -> (-1, %s, N)\n", sym(v).c_str(), sym(v).c_str());
    close_out(f);
}

// n elements, each for a state of its own, on a one-cell tape: the run
// walks through all of them, from state 0. State i is i << shift, so that
// with a shift the numbers are multiples of a large power of two, the kind
// that collides in a hash of the state numbers.
void gen_states(const std::string &dir, const char *name, uint32_t n, int shift) {
    FILE *t = open_out(dir + "/" + name + ".tape");
    fputc('a', t);
    close_out(t);
    FILE *f = open_out(dir + "/" + name + ".tm");
    fprintf(f, "{ %u states, numbered i << %d }\n", n, shift);
    for (uint32_t i = 0; i < n; i++) {
        int32_t s = (int32_t)(i << shift), next = i + 1 < n ? (int32_t)((i + 1) << shift) : -1;
        fprintf(f, "(%d, a0) -> (%d, a0, N)\n", s, next);
    }
    close_out(f);
}

// A machine that moves right until ESC or the end of its linear bounded
// tape: a keys file answers the first question, then gives the run one key
// a step and ESC after keys of them; the baseline's file answers only the
// first question, so its run reads no key and ends at the tape's end, one
// step later.
void gen_keys(const std::string &dir, long keys) {
    FILE *t = open_out(dir + "/keys.tape");
    std::vector<char> buf(1 << 16, 'x');
    for (long done = 0, cells = keys + 2; done < cells;) {
        size_t n = (size_t)(cells - done < (long)buf.size() ? cells - done : (long)buf.size());
        if (fwrite(buf.data(), 1, n, t) != n) fail("write");
        done += (long)n;
    }
    close_out(t);
    FILE *k = open_out(dir + "/keys.keys");
    fputc('n', k);
    std::fill(buf.begin(), buf.end(), 'k');
    for (long done = 0; done < keys;) {
        size_t n = (size_t)(keys - done < (long)buf.size() ? keys - done : (long)buf.size());
        if (fwrite(buf.data(), 1, n, k) != n) fail("write");
        done += (long)n;
    }
    fputs("\x1bn", k);
    close_out(k);
    FILE *n = open_out(dir + "/nokeys.keys");
    fputc('n', n);
    close_out(n);
    FILE *f = open_out(dir + "/keys.tm");
    fputs("(0, x0) -> (0, x0, R)\n", f);
    close_out(f);
}

int cmd_gen(const std::string &dir) {
    // Counter from 2^26 - 50M: about 200 million steps on a 28-cell tape.
    gen_counter(dir, "counter", 26, (1ull << 26) - 50000000ull, 1);
    // 2,000 states, about 20 million steps.
    gen_counter(dir, "states2k", 23, (1ull << 23) - 5000000ull, 1000);
    gen_grow(dir, 50000000 - 5); // ends with 50,000,000 cells
    gen_many_rules(dir, 4000, 250);
    gen_big_tape(dir, 100000000);
    gen_states(dir, "states1m", 1u << 20, 0);
    gen_states(dir, "collide1m", 1u << 20, 12);
    return 0;
}

int cmd_time(const char *out, char **argv, bool own_stdin) {
    struct timespec t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    pid_t pid = fork();
    if (pid < 0) fail("fork");
    if (pid == 0) {
        int in = own_stdin ? dup(0) : open("/dev/null", O_RDONLY);
        int o = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || o < 0) _exit(126);
        dup2(in, 0);
        dup2(o, 1);
        execv(argv[0], argv);
        _exit(127);
    }
    int status;
    struct rusage ru;
    if (wait4(pid, &status, 0, &ru) < 0) fail("wait4");
    clock_gettime(CLOCK_MONOTONIC, &t1);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "bench_tool: %s ended with status %d\n", argv[0], status);
        return 1;
    }
    double s = (double)(t1.tv_sec - t0.tv_sec) + (double)(t1.tv_nsec - t0.tv_nsec) * 1e-9;
    printf("%.4f %ld\n", s, ru.ru_maxrss);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 3 && !strcmp(argv[1], "gen")) return cmd_gen(argv[2]);
    if (argc == 3 && !strcmp(argv[1], "gen-keys")) {
        gen_keys(argv[2], 64000000);
        return 0;
    }
    if (argc >= 4 && !strcmp(argv[1], "time")) return cmd_time(argv[2], argv + 3, false);
    if (argc >= 4 && !strcmp(argv[1], "timein")) return cmd_time(argv[2], argv + 3, true);
    fprintf(stderr,
            "usage: bench_tool gen|gen-keys <dir> | bench_tool time|timein <out> <cmd> [args]\n");
    return 2;
}
