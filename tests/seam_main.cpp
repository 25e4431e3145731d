// dorvex with its allocation seams set from the environment:
// DORVEX_FAIL_CELL=n makes the n-th tape cell allocation fail,
// DORVEX_FAIL_RULE=n the n-th rule insertion, DORVEX_FAIL_INDEX=1 the
// run's index of the rules (the run then scans the rule list).
#include <cstdlib>

#include "driver/flow.h"
#include "platform/membudget.h"

static long env_number(const char *name) {
    const char *v = getenv(name);
    return v ? strtol(v, nullptr, 10) : 0;
}

int main(int argc, char **argv) {
    mem_fail_cell_at = env_number("DORVEX_FAIL_CELL");
    mem_fail_rule_at = env_number("DORVEX_FAIL_RULE");
    mem_fail_index = (int)env_number("DORVEX_FAIL_INDEX");
    return dorvex_main(argc, argv);
}
