// The benchmark's yardstick: a plain flat-array Turing machine simulator with
// a direct table lookup and no per-step I/O. It reads the same tape and
// function files as dorvex, applies the same rules at the tape's ends, and
// writes the same final tape, so the two tape copies can be compared byte for
// byte.
//
//   dorvex_reference [-l] <tape> <function file> <tape copy>
//
// Prints "steps <n> state <s> cells <c>" on standard output.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

const unsigned char BLANK = '*';

struct Entry {
    int32_t next; // index of the next state, or a termination code (< 0)
    uint8_t write;
    int8_t delta;  // -1, 0, +1
    uint8_t valid; // a rule exists
    uint8_t pad;
};

struct Rule {
    int32_t state, next;
    unsigned char symbol, write;
    char move;
};

[[noreturn]] void fail(const char *what) {
    fprintf(stderr, "reference: %s\n", what);
    exit(2);
}

std::vector<unsigned char> read_all(const char *path) {
    FILE *f = fopen(path, "rb");
    if (!f) fail("cannot open an input file");
    std::vector<unsigned char> data;
    unsigned char buf[1 << 16];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
    fclose(f);
    return data;
}

// A small scanner for "(s, Xn) -> (t, Yn, M)" elements between {comments}.
struct Parser {
    const std::vector<unsigned char> &s;
    size_t i = 0;

    void blank() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' ||
                                s[i] == '\v' || s[i] == '\f'))
            i++;
    }
    int peek() {
        blank();
        return i < s.size() ? s[i] : -1;
    }
    void expect(char c) {
        if (peek() != (unsigned char)c) fail("bad function file");
        i++;
    }
    long number() {
        blank();
        bool neg = false;
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
        if (i >= s.size() || s[i] < '0' || s[i] > '9') fail("bad number in function file");
        long v = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') v = v * 10 + (s[i++] - '0');
        return neg ? -v : v;
    }
    unsigned char symbol() {
        int c = peek();
        if (c < 0) fail("bad symbol");
        i++;
        long n = number();
        return c == '#' ? (unsigned char)(n & 0xFF) : (unsigned char)c;
    }
    bool element(Rule *r) {
        for (;;) {
            int c = peek();
            if (c < 0) return false;
            if (c != '{') break;
            while (i < s.size() && s[i] != '}') i++;
            i++;
        }
        expect('(');
        r->state = (int32_t)number();
        expect(',');
        r->symbol = symbol();
        expect(')');
        expect('-');
        expect('>');
        expect('(');
        r->next = (int32_t)number();
        expect(',');
        r->write = symbol();
        expect(',');
        r->move = (char)peek();
        i++;
        expect(')');
        return true;
    }
};

bool is_code(int32_t s) { return s >= -4 && s <= -1; }

} // namespace

int main(int argc, char **argv) {
    bool linear = false;
    std::vector<const char *> paths;
    for (int a = 1; a < argc; a++) {
        if (!strcmp(argv[a], "-l"))
            linear = true;
        else
            paths.push_back(argv[a]);
    }
    if (paths.size() != 3) fail("usage: dorvex_reference [-l] <tape> <function file> <tape copy>");

    // Rules into a dense table: one row of 256 entries per state.
    std::vector<unsigned char> text = read_all(paths[1]);
    Parser p{text};
    std::vector<Rule> rules;
    Rule r;
    while (p.element(&r)) rules.push_back(r);
    std::unordered_map<int32_t, int32_t> index;
    auto index_of = [&](int32_t state) {
        auto it = index.find(state);
        if (it != index.end()) return it->second;
        int32_t k = (int32_t)index.size();
        index.emplace(state, k);
        return k;
    };
    index_of(0);
    for (const Rule &x : rules) {
        index_of(x.state);
        if (!is_code(x.next)) index_of(x.next);
    }
    std::vector<Entry> table(index.size() * 256, Entry{0, 0, 0, 0, 0});
    for (const Rule &x : rules) { // a later element replaces an earlier one
        Entry &e = table[(size_t)index_of(x.state) * 256 + x.symbol];
        e.valid = x.next != -2;
        e.next = is_code(x.next) ? x.next : index_of(x.next);
        e.write = x.write;
        e.delta = x.move == 'R' ? 1 : x.move == 'L' ? -1 : 0;
    }

    // The tape: a flat array, blank beyond the cells [lo, hi), with at least
    // one spare byte on each side, so that the head never leaves the array.
    std::vector<unsigned char> input = read_all(paths[0]);
    size_t cap = input.size() * 2 + 1024;
    unsigned char *buf = (unsigned char *)malloc(cap);
    if (!buf) fail("out of memory");
    memset(buf, BLANK, cap);
    unsigned char *lo = buf + cap / 4, *hi = lo + input.size();
    if (!input.empty()) memcpy(lo, input.data(), input.size());
    std::vector<unsigned char>().swap(input);

    int32_t state = 0; // a state index while the machine runs, else a code
    uint64_t steps = 0;
    if (lo == hi) {
        if (linear)
            state = -2;
        else
            hi++;
    }
    unsigned char *head = lo;
    const Entry *tab = table.data();
    while (state >= 0) {
        const Entry &e = tab[(size_t)state * 256 + *head];
        if (!e.valid) {
            state = -2;
            break;
        }
        steps++;
        *head = e.write;
        state = e.next;
        head += e.delta;
        if (head >= lo && head < hi) continue;
        if (linear) {
            if (head < lo) head = lo; // the head stays on the leftmost cell
            state = -3;
            break;
        }
        if (head < lo) lo = head;
        if (head >= hi) hi = head + 1;
        if (lo == buf || hi == buf + cap) { // no spare byte left: twice the room, centred
            size_t used = (size_t)(hi - lo), at = (size_t)(head - lo);
            size_t ncap = cap * 2;
            unsigned char *nbuf = (unsigned char *)malloc(ncap);
            if (!nbuf) fail("out of memory");
            memset(nbuf, BLANK, ncap);
            unsigned char *nlo = nbuf + (ncap - used) / 2;
            memcpy(nlo, lo, used);
            free(buf);
            buf = nbuf;
            cap = ncap;
            lo = nlo;
            hi = nlo + used;
            head = lo + at;
        }
    }

    FILE *f = fopen(paths[2], "wb");
    if (!f || fwrite(lo, 1, (size_t)(hi - lo), f) != (size_t)(hi - lo) || fclose(f) != 0)
        fail("cannot write the tape copy");
    printf("steps %llu state %d cells %zu\n", (unsigned long long)steps, (int)state,
           (size_t)(hi - lo));
    free(buf);
    return 0;
}
