// The option scan: the two paths, -e, -g, -l and the tape copy path.
#include "driver/options.h"

#include <cstring>

Options options = {0, 0, 0, 0, nullptr};
const char *tape_path = nullptr;
const char *function_path = nullptr;

void options_reset(void) {
    options = Options{0, 0, 0, 0, nullptr};
    tape_path = function_path = nullptr;
}

// The whole argument must match: '-', the letter and the terminating zero.
static int is_option(const char *arg, char letter) {
    const char opt[3] = {'-', letter, '\0'};
    return strcmp(arg, opt) == 0;
}

int options_read(int argc, char **argv) {
    if (argc <= 2) return 0;
    tape_path = argv[1];
    function_path = argv[2];
    for (int i = 3; i < argc; i++) {
        if (is_option(argv[i], 'e')) {
            options.opt_single_step = 1;
        } else if (is_option(argv[i], 'g')) {
            options.opt_german = 1;
        } else if (is_option(argv[i], 'l')) {
            options.opt_linear = 1;
        } else {
            options.opt_tape_copy = 1;
            options.tape_copy_path = argv[i];
        }
    }
    return 1;
}
