// The fuzzers send standard output to a temporary file once, at start;
// after each input take_output returns what was written and empties it.
#ifndef DORVEX_FUZZ_OUTPUT_H
#define DORVEX_FUZZ_OUTPUT_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

inline std::string take_output(void) {
    fflush(stdout);
    std::string s;
    char buf[4096];
    ssize_t n;
    off_t at = 0;
    while ((n = pread(1, buf, sizeof buf, at)) > 0) {
        s.append(buf, (size_t)n);
        at += n;
    }
    if (ftruncate(1, 0) != 0 || lseek(1, 0, SEEK_SET) != 0) abort();
    return s;
}

#endif
