// A test-only program: runs a machine with the accelerated engine and
// prints the report as dorvex-stats --json does, for the differential tests.
// usage: fast_driver TAPE FUNCTION [-l] [--max-steps N] [--block K] [--copy FILE]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/options.h"
#include "fast/fast.h"
#include "machine/machine.h"
#include "platform/membudget.h"
#include "rules/loader.h"
#include "rules/rules.h"
#include "tape/tape.h"

// Exit status 2 means too few arguments or a fast_start that returned 0, 1 a failed load, 3 a copy
// that could not be written.
int main(int argc, char **argv) {
    if (argc < 3) return 2;
    FastOptions o = {0, 0, nullptr, 0, nullptr, nullptr};
    const char *copy = nullptr;
    // An unknown option, or a last one lacking its value, is passed over silently.
    for (int i = 3; i < argc; i++) {
        if (!strcmp(argv[i], "-l"))
            o.linear = options.opt_linear = 1;
        else if (!strcmp(argv[i], "--max-steps") && i + 1 < argc)
            o.limit = argv[++i];
        else if (!strcmp(argv[i], "--block") && i + 1 < argc)
            o.block = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--engine-only"))
            o.seam = 1;
        else if (!strcmp(argv[i], "--by-turns"))
            o.seam = 2;
        else if (!strcmp(argv[i], "--copy") && i + 1 < argc)
            copy = argv[++i];
    }
    // The loaders fill the two tape stacks and the rule list, so all of these must be set up
    // before them.
    mem_budget_init();
    stack_init(&tape_left);
    stack_init(&tape_right);
    rule_list_init();
    FILE *out = stdout;
    // With the stream swapped, standard output holds nothing but the JSON report; a failed load
    // leaves it empty.
    stdout = stderr; // the loaders' messages
    if (!load_tape(argv[1]) || !load_function(argv[2])) return 1;
    stdout = out;
    RunStats st = {0, 0, 0, 0, -1, INITIAL_STATE, 0, 0};
    int end;
    FastFigures f;
    // A zero result means the machine ended before its first step, with the reason in end. That
    // report's leftmost 0 and rightmost -1 describe an empty range: -1 - 0 + 1 = 0 cells.
    if (machine_start(&st, &end)) {
        if (!fast_start(&o, &st)) return 2;
        while ((end = fast_go()) == 0) {}
        fast_figures(&f);
    } else {
        // ended at its start: as dorvex-stats reports it
        printf("{\"ending\": \"%s\", \"steps\": 0, \"state\": %d, \"symbol\": 42, \"head\": 0, "
               "\"leftmost\": 0, \"rightmost\": -1, \"cells\": 0, \"non_blank\": 0}\n",
               end == END_EMPTY_SET ? "empty_set" : "out_of_memory", end == END_EMPTY_SET ? 0 : -4);
        if (copy) fclose(fopen(copy, "wb"));
        return 0;
    }
    // Indexed by f.end, so the order must follow the END_ codes: 3 gives "tape_limit". END_RUNAWAY
    // has no entry and is tested before the lookup.
    static const char *names[] = {"none",          "final",       "empty_set",  "tape_limit",
                                  "out_of_memory", "interrupted", "step_limit", "interrupted"};
    // The figures held as strings are printed without quotes, so that they read as JSON numbers.
    printf("{\"ending\": \"%s\", \"steps\": %s, \"state\": %d, \"symbol\": %d, \"head\": %s, "
           "\"leftmost\": %s, \"rightmost\": %s, \"cells\": %s, \"non_blank\": %s}\n",
           f.end == END_RUNAWAY ? "runaway" : names[f.end], f.steps.c_str(), f.state, f.symbol,
           f.head.c_str(), f.leftmost.c_str(), f.rightmost.c_str(), f.cells.c_str(),
           f.non_blank.c_str());
    fprintf(stderr, "block %d macro %s chain %s rules %s applications %s\n", f.block,
            f.macro_steps.c_str(), f.chain_steps.c_str(), f.rules_proved.c_str(),
            f.rule_applications.c_str());
    // The report is already out by now, so status 3 can follow a complete one.
    if (copy) {
        FILE *c = fopen(copy, "wb");
        if (!c || !fast_write(c)) return 3;
        fclose(c);
    }
    return 0;
}
