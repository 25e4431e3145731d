// dorvex-stats --fast against the plain loop on generated machines: random
// ones and champions with a rule or two changed, 2 to 6 states and 2 to 4
// symbols (any of the 256, any state number), rules missing or into the
// termination codes, -l or not, empty and random tapes, step limits
// anywhere in the run. Every report must be the same but for the times and
// the engine's own key, every tape copy byte for byte; the engine also runs
// alone and by turns with the loop through the test seam.
//
// FAST_DIFF_MACHINES (default 160 over the shards) and FAST_DIFF_SEED set
// the size and the seed; `make fast-diff` runs 20,000 machines.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "support/champions.h"
#include "support/harness.h"
#include "support/json.h"

namespace {

using harness::Result;
using harness::TempDir;

struct Gen {
    std::string rules; // the function file
    std::string tape;
    bool linear = false;
    std::string what; // how it was made, for the failure message
};

// The shipped champions and a few more that the engine must get right.
const std::vector<std::string> &seeds() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> v;
        for (const Champion &c : champions()) v.push_back(c.text);
        v.insert(v.end(),
                 {
                     "0RB2LA1RA_1LA2RB1RC_1RZ1LB1LC", "1RB0LD_1RC0RF_1LC1LA_0LE1RZ_1LF0RB_0RC0RE",
                     "1RB1LA_1LA1RB", // sweeps out for ever
                     "1RB0RA_1LB1LA", // a counter
                 });
        return v;
    }();
    return list;
}

struct Entry {
    bool present = true;
    int next = 0; // a state's index, or -1 .. -4 as the termination code
    int write = 0;
    char move = 'R';
};

struct Table {
    std::vector<int32_t> states;     // index -> state number; index 0 is state 0
    std::vector<unsigned char> syms; // index -> symbol; index 0 is the blank
    std::vector<Entry> e;            // states x syms
};

Table from_text(const std::string &t) {
    Table m;
    int n = 1, k = 0;
    for (char c : t) n += c == '_';
    k = (int)(t.find('_') == std::string::npos ? t.size() : t.find('_')) / 3;
    for (int i = 0; i < n; i++) m.states.push_back(i);
    for (int j = 0; j < k; j++) m.syms.push_back(j ? (unsigned char)('0' + j) : '*');
    for (int i = 0; i < n; i++)
        for (int j = 0; j < k; j++) {
            const char *c = t.c_str() + i * (3 * k + 1) + 3 * j;
            Entry x;
            x.write = c[0] - '0';
            x.move = c[1];
            x.next = c[2] == 'Z' ? -1 : c[2] - 'A';
            m.e.push_back(x);
        }
    return m;
}

const int32_t ODD_STATES[] = {7, -5, 2147483647, -2147483647 - 1, 100000, -100, 65536, 255};

// Other state numbers and symbols for the same machine.
void renumber(Table *m, std::mt19937 &rng) {
    if (rng() % 2) {
        for (size_t i = 1; i < m->states.size(); i++) {
            int32_t s;
            bool dup;
            do {
                s = ODD_STATES[rng() % 8];
                dup = false;
                for (size_t j = 0; j < i; j++) dup |= m->states[j] == s;
            } while (dup);
            m->states[i] = s;
        }
    }
    if (rng() % 2) {
        for (size_t j = 1; j < m->syms.size(); j++) {
            unsigned char c;
            bool dup;
            do {
                c = (unsigned char)(rng() % 256);
                dup = false;
                for (size_t i = 0; i < j; i++) dup |= m->syms[i] == c;
            } while (dup);
            m->syms[j] = c;
        }
    }
}

Entry random_entry(std::mt19937 &rng, int n, int k) {
    Entry x;
    x.present = rng() % 25 != 0;
    unsigned r = rng() % 100;
    x.next = r < 3 ? -1 : r < 5 ? -(int)(2 + rng() % 3) : (int)(rng() % n);
    x.write = (int)(rng() % k);
    unsigned mv = rng() % 40;
    x.move = mv == 0 ? 'N' : mv % 2 ? 'L' : 'R';
    return x;
}

std::string function_file(const Table &m) {
    std::string s;
    int k = (int)m.syms.size();
    for (size_t i = 0; i < m.states.size(); i++)
        for (int j = 0; j < k; j++) {
            const Entry &x = m.e[i * (size_t)k + (size_t)j];
            if (!x.present) continue;
            int32_t next = x.next < 0 ? x.next : m.states[(size_t)x.next];
            s += "(" + std::to_string(m.states[i]) + ",#" + std::to_string(m.syms[(size_t)j]) +
                 ")->(" + std::to_string(next) + ",#" + std::to_string(m.syms[(size_t)x.write]) +
                 "," + x.move + ")\n";
        }
    return s;
}

Gen generate(std::mt19937 &rng) {
    Table m;
    Gen g;
    if (rng() % 2) {
        const std::string &c = seeds()[rng() % seeds().size()];
        m = from_text(c);
        int changes = (int)(rng() % 3);
        for (int i = 0; i < changes; i++)
            m.e[rng() % m.e.size()] = random_entry(rng, (int)m.states.size(), (int)m.syms.size());
        g.what = std::string("mutated ") + c;
    } else {
        int n = 2 + (int)(rng() % 5), k = 2 + (int)(rng() % 3);
        for (int i = 0; i < n; i++) m.states.push_back(i);
        for (int j = 0; j < k; j++) m.syms.push_back(j ? (unsigned char)('0' + j) : '*');
        for (int i = 0; i < n * k; i++) m.e.push_back(random_entry(rng, n, k));
        g.what = "random";
    }
    renumber(&m, rng);
    g.rules = function_file(m);
    if (rng() % 2) {
        size_t len = 1 + rng() % 24;
        for (size_t i = 0; i < len; i++)
            g.tape += rng() % 30 == 0 ? (char)(rng() % 256) : (char)m.syms[rng() % m.syms.size()];
    }
    g.linear = rng() % 4 == 0;
    return g;
}

using json::comparable;

struct Stats {
    int machines = 0, runs = 0;
};

// One comparison: the plain loop's report and copy against --fast's.
void compare(const Gen &g, const TempDir &dir, std::string limit, const std::string &extra,
             const char *seam, Stats *st) {
    // By turns the engine starts afresh every few steps: a short run only.
    if (seam && seam[0] == '2' && (limit.empty() || std::stoull(limit) > 20000))
        limit = std::to_string(std::stoull(limit.empty() ? "20000" : limit) % 20000);
    std::vector<std::string> base = {dir.file("t.tape"), dir.file("r.tm"), "--json", "--quiet"};
    if (g.linear) base.push_back("-l");
    if (!limit.empty()) base.insert(base.end(), {"--max-steps", limit});
    harness::Options o;
    o.binary = DORVEX_STATS_BIN;
    o.timeout = 60;
    std::vector<std::string> p = base, f = base;
    p.insert(p.end(), {"--copy", dir.file("plain.copy")});
    f.insert(f.end(), {"--copy", dir.file("fast.copy"), "--fast"});
    if (!extra.empty()) f.insert(f.end(), {"--block", extra});
    Result rp = harness::run(p, "", o);
    harness::Options of = o;
    if (seam) {
        of.binary = DORVEX_STATS_SEAM_BIN;
        of.env = {{"DORVEX_FAST_SEAM", seam}};
    }
    Result rf = harness::run(f, "", of);
    st->runs++;
    std::string how = g.what + (g.linear ? " -l" : "") + " --max-steps '" + limit + "' --block '" +
                      extra + "' seam " + (seam ? seam : "-") + "\ntape (" +
                      std::to_string(g.tape.size()) + " bytes):";
    for (unsigned char c : g.tape) how += " " + std::to_string(c);
    how += "\nrules:\n" + g.rules;
    ASSERT_EQ(rp.status, rf.status) << how << rp.err << rf.err;
    ASSERT_EQ(comparable(rp.out), comparable(rf.out)) << how;
    ASSERT_EQ(harness::read_file(dir.file("plain.copy")), harness::read_file(dir.file("fast.copy")))
        << how;
}

void differential(int machines, uint32_t seed) {
    std::mt19937 rng(seed);
    Stats st;
    for (int i = 0; i < machines; i++) {
        Gen g = generate(rng);
        TempDir dir;
        dir.write("t.tape", g.tape);
        dir.write("r.tm", g.rules);
        // How far the plain loop gets within a cap: then limits inside that.
        const uint64_t cap = 200000 + rng() % 800000;
        std::vector<std::string> a = {dir.file("t.tape"), dir.file("r.tm"), "--json",
                                      "--quiet",          "--max-steps",    std::to_string(cap)};
        if (g.linear) a.push_back("-l");
        harness::Options o;
        o.binary = DORVEX_STATS_BIN;
        Result r = harness::run(a, "", o);
        ASSERT_EQ(r.status, 0) << r.err << g.rules;
        uint64_t steps = std::stoull(json::field(r.out, "steps"));
        bool ended = steps < cap || r.out.find("\"step_limit\"") == std::string::npos;
        static const char *const seams[] = {nullptr, nullptr, "1", "2"};
        const char *seam = seams[rng() % 4];
        std::string block = rng() % 3 == 0 ? std::to_string(1 + rng() % 6) : "";
        compare(g, dir, ended ? "" : std::to_string(cap), block, seam, &st);
        if (::testing::Test::HasFatalFailure()) return;
        uint64_t inside = steps ? rng() % (steps + 1) : 0;
        if (rng() % 4 == 0 && steps > 10) inside = steps - 1 - rng() % 3; // just before the end
        compare(g, dir, std::to_string(inside), block, seams[rng() % 4], &st);
        if (::testing::Test::HasFatalFailure()) return;
        st.machines++;
    }
    printf("fast differential: seed %u, %d machines, %d comparisons, no difference\n", seed,
           st.machines, st.runs);
}

long env_or(const char *name, long fallback) {
    const char *v = getenv(name);
    return v && *v ? strtol(v, nullptr, 10) : fallback;
}

class FastDifferential : public ::testing::TestWithParam<int> {};

TEST_P(FastDifferential, SameReportsAndCopiesAsThePlainLoop) {
    const int shards = 4;
    long machines = env_or("FAST_DIFF_MACHINES", 160);
    uint32_t seed = (uint32_t)env_or("FAST_DIFF_SEED", 1) * 7919u + (uint32_t)GetParam();
    differential((int)((machines + shards - 1) / shards), seed); // at least machines in all
}

INSTANTIATE_TEST_SUITE_P(Shards, FastDifferential, ::testing::Range(0, 4));

} // namespace
