// Fuzz the function-file loader: the input is the file. Beyond crashes and
// sanitizer reports it checks that the result and the printed messages agree,
// compares rules, result and element number with a loader built on the C
// library's fscanf, whose reading ours imitates, and checks that dorvex-check
// gives the same verdict and names the same element in its first error.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "check/check.h"
#include "driver/options.h"
#include "rules/loader.h"
#include "rules/rules.h"

#include "fuzz/fuzz_output.h"
#include "support/function_file.h"
#include "support/reference_loader.h"
#include "support/run_texts.h"

using namespace run_texts;

static char file_path[] = "/tmp/dorvex-fuzz-loader-XXXXXX";
static int file_fd = -1;

// Standard output goes to a file of its own, read back after each load.
static char out_path[] = "/tmp/dorvex-fuzz-loader-out-XXXXXX";

static void remove_file(void) { unlink(file_path); }

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    file_fd = mkstemp(file_path);
    atexit(remove_file);
    int out = mkstemp(out_path);
    if (file_fd < 0 || out < 0) abort();
    fflush(stdout);
    dup2(out, 1);
    close(out);
    unlink(out_path);
    return 0;
}

static void write_input(const uint8_t *data, size_t size) {
    if (ftruncate(file_fd, 0) != 0 || pwrite(file_fd, data, size, 0) != (ssize_t)size) abort();
}

// dorvex-check on the same file: status 0 exactly when the load succeeded,
// and else its first error names the element of the loader's message.
static void check_verdict(int result, int element) {
    chk_options = ChkOptions{};
    int status = chk_file(file_path);
    std::string out = take_output();
    if (status != (result ? 0 : 1)) abort();
    if (result) return;
    const std::string lead = std::string(file_path) + ":";
    if (out.compare(0, lead.size(), lead) != 0) abort();
    size_t at = out.find(": error: element ");
    if (at == std::string::npos || out.find('\n') < at) abort(); // not the first line
    if (atoi(out.c_str() + at + 17) != element) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    write_input(data, size);
    options_reset();
    current = Transition{};
    rule_list_init();
    take_output();
    int result = load_function(file_path);
    std::string out = take_output();

    std::vector<Rule> rules;
    for (Transition *t = rule_list; t; t = t->next) rules.insert(rules.begin(), rule_of(*t));
    rule_list_free();

    int element = 0;
    if (result == 1) {
        if (out != loading_function(EN) + OK) abort();
    } else if (result == 0) {
        int format = function_error_at_end(EN, out, format_error(EN));
        element = format ? format : function_error_at_end(EN, out, insert_error(EN));
        if (!element ||
            out != function_error(EN, format ? format_error(EN) : insert_error(EN), element))
            abort();
        // The number is that of the element being read: the ones before it are in the list.
        if (element != (int)rules.size() + 1) abort();
    } else {
        abort();
    }

    check_verdict(result, element);

    if (!has_number_too_big(std::string((const char *)data, size))) {
        std::vector<Rule> ref;
        int ref_element = 0;
        int ref_result = reference::load(file_path, ref, &ref_element);
        if (ref_result != result || ref != rules) abort();
        if (result == 0 && ref_element != element) abort();
    }
    return 0;
}
