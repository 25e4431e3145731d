// The engine in-process: its proofs fire on the machines that need them,
// and the exact arithmetic of poly.cpp agrees with brute-force sums.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fast/engine.h"
#include "fast/fast.h"
#include "machine/machine.h"
#include "platform/membudget.h"
#include "rules/rules.h"
#include "rules/textform.h"
#include "tape/tape.h"

namespace {

// The machine of text run by the engine alone from the first step.
FastFigures engine_run(const char *text, const char *limit) {
    FastFigures f;
    mem_budget_init();
    EXPECT_TRUE(stack_init(&tape_left) && stack_init(&tape_right));
    rule_list_init();
    TextformShape shape;
    TextformError err;
    EXPECT_TRUE(textform_read(text, TEXTFORM_HALT_RULE, &shape, &err)) << text;
    RunStats st = {0, 0, 0, 0, -1, INITIAL_STATE, 0, 0};
    int end;
    if (!machine_start(&st, &end)) return f;
    FastOptions o = {0, 0, limit, 1, nullptr, nullptr};
    EXPECT_TRUE(fast_start(&o, &st));
    while (fast_go() == END_NONE) {}
    fast_figures(&f);
    fast_end();
    release_all();
    return f;
}

struct Proven {
    const char *name, *text, *limit, *steps;
};

// Machines that take far too long without proven rules.
const Proven PROVEN[] = {
    {"BB5", "1RB1LC_1RC1RB_1RD0LE_1LA1LD_1RZ0LA", nullptr, "47176870"},
    {"Champion3x3", "0RB2LA1RA_1LA2RB1RC_1RZ1LB1LC", nullptr, "119112334170342541"},
    {"SixStatesTo1e60", "1RB0LD_1RC0RF_1LC1LA_0LE1RZ_1LF0RB_0RC0RE",
     "1000000000000000000000000000000000000000000000000000000000000", nullptr},
};

class ProofsFire : public ::testing::TestWithParam<Proven> {};

TEST_P(ProofsFire, RulesAreProvedAndTheRunIsExact) {
    const Proven &p = GetParam();
    FastFigures f = engine_run(p.text, p.limit);
    EXPECT_NE(f.rules_proved, "0") << p.text;
    EXPECT_NE(f.rule_applications, "0") << p.text;
    if (p.steps) {
        EXPECT_EQ(f.end, END_FINAL);
        EXPECT_EQ(f.steps, p.steps);
    } else {
        EXPECT_EQ(f.end, END_STEP_LIMIT);
        EXPECT_EQ(f.steps, p.limit);
    }
}

INSTANTIATE_TEST_SUITE_P(Engine, ProofsFire, ::testing::ValuesIn(PROVEN),
                         [](const ::testing::TestParamInfo<Proven> &i) {
                             return std::string(i.param.name);
                         });

// --- poly.cpp ---

mpq_class eval(const Poly &p, const std::vector<mpz_class> &at) {
    mpq_class v;
    EXPECT_TRUE(poly_eval(p, at, &v));
    return v;
}

TEST(Poly, PowerSumsAreTheSumsOfPowers) {
    for (int p = 0; p <= 7; p++)
        for (int m = 0; m <= 25; m++) {
            mpz_class brute = 0;
            for (int t = 0; t < m; t++) {
                mpz_class x;
                mpz_ui_pow_ui(x.get_mpz_t(), (unsigned long)t, (unsigned long)p);
                brute += x;
            }
            EXPECT_EQ(eval(poly_power_sum(p, 0), {mpz_class(m)}), mpq_class(brute))
                << "p " << p << " m " << m;
        }
    // in another variable, the others left alone
    EXPECT_EQ(eval(poly_power_sum(2, 3), {0, 0, 0, 10}), 285);
}

TEST(Poly, FastSumMatchesTheLoop) {
    // step counts of rules: whole for every t though their coefficients are not
    const std::vector<std::vector<mpq_class>> series = {
        {mpq_class(5)},
        {mpq_class(3), mpq_class(1, 2), mpq_class(1, 2)},
        {mpq_class(0), mpq_class(0), mpq_class(0), mpq_class(7)},
        {mpq_class(11), mpq_class(1, 3), mpq_class(1, 2), mpq_class(1, 6)},
    };
    for (const auto &c : series)
        for (int m : {0, 1, 2, 3, 10, 97}) {
            mpq_class brute = 0;
            for (int t = 0; t < m; t++) {
                mpq_class x = 0, tp = 1;
                for (const mpq_class &k : c) {
                    x += k * tp;
                    tp *= t;
                }
                brute += x;
            }
            ASSERT_EQ(brute.get_den(), 1);
            EXPECT_EQ(fast_sum(c, mpz_class(m)), brute.get_num()) << "m " << m;
        }
    // a count far beyond 64 bits: sum_{t<m} 1 = m
    mpz_class big = mpz_class(1) << 300;
    EXPECT_EQ(fast_sum({mpq_class(1)}, big), big);
}

Poly poly_of(std::initializer_list<std::pair<std::vector<int>, mpq_class>> terms) {
    Poly p;
    for (const auto &t : terms) {
        PolyMono m{};
        for (size_t v = 0; v < t.first.size(); v++) m[v] = (uint8_t)t.first[v];
        Poly one;
        one[m] = t.second;
        poly_add(&p, one);
    }
    return p;
}

TEST(Poly, ComposeAgreesWithEvaluatingTheSubstitutes) {
    const Poly a = poly_of({{{2, 0}, 1}, {{0, 1}, 3}, {{1, 1}, mpq_class(-1, 2)}, {{}, 4}});
    const std::vector<std::vector<Poly>> subs = {
        {poly_var(1), poly_var(0)},                                 // swap
        {poly_of({{{0, 1}, 1}, {{}, 1}}), poly_const(2)},           // x0 := x1 + 1, x1 := 2
        {poly_of({{{1, 1}, 2}}), poly_of({{{0, 2}, 1}, {{}, -3}})}, // products and powers
        {poly_const(0), poly_const(0)},                             // the constant term alone
        {poly_var(2)},                                              // x1 stays
    };
    const std::vector<std::vector<mpz_class>> points = {{0, 0, 0}, {1, 2, 3}, {-5, 7, 11}};
    for (size_t s = 0; s < subs.size(); s++)
        for (const auto &at : points) {
            std::vector<mpz_class> inner = at;
            for (size_t v = 0; v < subs[s].size(); v++) inner[v] = eval(subs[s][v], at).get_num();
            EXPECT_EQ(eval(poly_compose(a, subs[s]), at), eval(a, inner)) << "case " << s;
        }
}

TEST(Poly, ByPowersPutsTheTermsBackTogether) {
    const Poly a =
        poly_of({{{3, 1}, 2}, {{1, 0}, mpq_class(1, 3)}, {{0, 2}, -1}, {{2, 2}, 5}, {{}, 9}});
    for (int v = 0; v < 2; v++) {
        std::vector<Poly> by = poly_by_powers(a, v);
        Poly back, vp = poly_const(1);
        for (size_t p = 0; p < by.size(); p++) {
            EXPECT_FALSE(poly_uses(by[p], v)) << "v " << v << " p " << p;
            poly_add(&back, poly_mul(by[p], vp));
            vp = poly_mul(vp, poly_var(v));
        }
        EXPECT_EQ(back, a) << "v " << v;
        EXPECT_EQ((int)by.size() - 1, v == 0 ? 3 : 2);
    }
}

} // namespace
