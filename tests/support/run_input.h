// The input of fuzz_run, also replayed by the test suite: flags (1 byte),
// idle polls (2), failing cell (2), failing rule (1), tape length (2),
// function length (2), all big-endian, then the tape, the function file and
// the keys. Lengths beyond the input are cut to what is there.
#ifndef DORVEX_RUN_INPUT_H
#define DORVEX_RUN_INPUT_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace run_input {

enum : unsigned {
    SINGLE_STEP = 1,    // -e
    LINEAR = 2,         // -l
    GERMAN = 4,         // -g
    KEYS_END_INPUT = 8, // after the keys the input ends (else polls find no key)
    NO_COPY = 16,       // no tape copy path
};

struct Input {
    unsigned flags = 0;
    long idle_polls = 0; // polls that find no key once the keys are used up
    long fail_cell = 0;  // mem_fail_cell_at, 0 for none
    long fail_rule = 0;  // mem_fail_rule_at, 0 for none
    std::string tape, function, keys;
};

inline Input decode(const uint8_t *data, size_t size) {
    auto take = [&](int bytes) {
        unsigned v = 0;
        for (int i = 0; i < bytes; i++) {
            v = v << 8 | (size ? *data : 0);
            if (size) data++, size--;
        }
        return v;
    };
    auto cut = [&](size_t n) {
        if (n > size) n = size;
        std::string s((const char *)data, n);
        data += n, size -= n;
        return s;
    };
    Input in;
    in.flags = take(1);
    in.idle_polls = take(2) & 0x3F; // each one lets the run skip 4096 polls
    in.fail_cell = take(2);
    in.fail_rule = take(1);
    size_t tape_size = take(2), function_size = take(2);
    in.tape = cut(tape_size);
    in.function = cut(function_size);
    in.keys = cut(size);
    return in;
}

} // namespace run_input

#endif
