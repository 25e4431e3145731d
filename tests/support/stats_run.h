// dorvex-stats as the end-to-end tests run it: through pipes, no input, the
// built program or its copy with the seams.
#ifndef DORVEX_TEST_STATS_RUN_H
#define DORVEX_TEST_STATS_RUN_H

#include <string>
#include <utility>
#include <vector>

#include "support/harness.h"

#ifdef DORVEX_STATS_BIN
namespace stats_run {

inline harness::Options options(const char *binary = DORVEX_STATS_BIN,
                                std::vector<std::pair<std::string, std::string>> env = {}) {
    harness::Options o;
    o.binary = binary;
    o.env = std::move(env);
    return o;
}

inline harness::Result stats(const std::vector<std::string> &args) {
    return harness::run(args, "", options());
}

} // namespace stats_run
#endif

#endif
