// Generated function files: well-formed pieces put together, then mutated,
// for the differential tests of the loader and of dorvex-check.
#ifndef DORVEX_TEST_FUNCTION_GEN_H
#define DORVEX_TEST_FUNCTION_GEN_H

#include <cstdint>
#include <random>
#include <cstring>
#include <string>
#include <vector>

namespace function_gen {

// Function files built from valid pieces, then mutated. Only the raw output
// of mt19937 is used, so the inputs are the same with every library.
class Gen {
  public:
    explicit Gen(uint32_t seed) : rng_(seed) {}
    // Gives 0 to n - 1. n must not be 0, as the remainder would then be undefined; callers with a
    // size check for an empty string first.
    uint32_t below(uint32_t n) { return rng_() % n; }
    bool chance(uint32_t percent) { return below(100) < percent; }
    // The set must not be empty. It is a std::string so that its size counts a zero byte placed in
    // it, as mutate() does with its noise.
    char pick(const std::string &set) { return set[below((uint32_t)set.size())]; }

    std::string ws() {
        std::string s;
        if (chance(50)) return s;
        for (uint32_t n = 1 + below(3); n > 0; n--) s += pick(" \t\n\r\v\f");
        return s;
    }
    // Small numbers are the most frequent; k = 19, one case in twenty, gives the largest signed
    // 32-bit value or the one just above it.
    std::string number() {
        std::string s;
        if (chance(15)) s += pick("+-");
        uint32_t k = below(20);
        if (k < 4) return s + "0";
        if (k < 9) return s + std::to_string(below(10));
        if (k < 14) return s + std::to_string(below(1000));
        if (k < 17) return s + std::to_string(below(300000));
        if (k < 19) return s + "00" + std::to_string(below(100));
        return s + (chance(50) ? "2147483647" : "2147483648");
    }
    // Of 100 draws, 55 give a character from 33 to 126, 20 a '#', 10 a zero byte and 15 a byte
    // from 128 up.
    std::string symbol() {
        std::string s;
        uint32_t k = below(100);
        if (k < 55)
            s += (char)(33 + below(94)); // any printable character, braces and '#' included
        else if (k < 75)
            s += '#';
        else if (k < 85)
            s += '\0';
        else
            s += (char)(128 + below(128));
        s += ws();
        // After '#' mostly a number from -600 to 599, so values outside the range of a byte occur
        // on both sides.
        if (s[0] == '#' && chance(70))
            s += std::to_string((int)below(1200) - 600);
        else
            s += number();
        return s;
    }
    char move() { return chance(90) ? pick("LRN") : pick("lrnX)0 "); }
    char opening() {
        uint32_t k = below(100);
        if (k < 80) return '(';
        if (k < 88) return pick("[<0123456789}");
        if (k < 94) return '\0';
        return (char)(128 + below(128));
    }
    std::string element() {
        std::string s;
        s += opening();
        s += ws() + number() + ws() + "," + ws() + symbol() + ws() + ")" + ws() + "-" + ws() + ">" +
             ws() + "(" + ws() + number() + ws() + "," + ws() + symbol() + ws() + "," + ws() +
             move();
        // 80 in 100 elements close properly, 10 close with another character and 10 don't close at
        // all.
        uint32_t k = below(100);
        if (k < 80)
            s += ws() + ")";
        else if (k < 90)
            s += pick("]}>");
        return s;
    }
    // The characters drawn include '{' but no '}', so only the last step can close the comment;
    // one in ten stays open.
    std::string comment() {
        std::string s = "{";
        for (uint32_t n = below(12); n > 0; n--) s += pick(" abc(),->#{0123\n");
        if (chance(90)) s += "}";
        return s;
    }
    std::string file() {
        std::string s = ws();
        for (uint32_t n = below(5); n > 0; n--) s += (chance(75) ? element() : comment()) + ws();
        if (chance(10)) s += pick("(x{"); // a lone item at the end
        return s;
    }
    std::string mutate(std::string s) {
        static const std::string noise =
            std::string("(),->{}#+-019LRNlx \t\n\r\v\f") + '\0' + "\x80\xff";
        // Makes 0 to 3 edits, so a text may come back unchanged.
        for (uint32_t n = below(4); n > 0; n--) {
            // An empty text, possible after a cut to length 0, must not reach below(0). Erasing
            // and replacing then do nothing, while inserting at 0 still works.
            size_t at = s.empty() ? 0 : below((uint32_t)s.size());
            switch (below(4)) {
            case 0:
                if (!s.empty()) s.erase(at, 1);
                break;
            case 1:
                if (!s.empty()) s[at] = pick(noise);
                break;
            case 2:
                s.insert(s.begin() + (long)at, pick(noise));
                break;
            default:
                s.resize(at);
                break;
            }
        }
        return s;
    }

  private:
    std::mt19937 rng_;
};

// Every prefix of a few well-formed files (truncation at each position),
// then count generated files, three in four of them mutated.
inline std::vector<std::string> inputs(uint32_t seed, int count) {
    Gen gen(seed);
    std::vector<std::string> in;
    // The third text is split after \xff because a hex escape takes in every hex digit that
    // follows, here the 0.
    const char *const whole[] = {
        "{ c }(0, a0) -> (1, #42, R)\n(1,b0)->(-1,b0,N) x",
        "( 12 ,\t#-1 ) - > ( -3 , {7 , L )\n{ open",
        "[0,}0)->(2147483647,\xff"
        "0,N]1,a0)->(0,#300,R",
    };
    for (const char *w : whole)
        for (size_t n = 0; n <= strlen(w); n++) in.emplace_back(w, n);
    for (int i = 0; i < count; i++) {
        std::string f = gen.file();
        in.push_back(i % 4 == 0 ? f : gen.mutate(f));
    }
    return in;
}

} // namespace function_gen

#endif
