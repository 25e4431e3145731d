// dorvex's run: the copies of the loop for the two options that change a
// step, each polling the keyboard for ESC.
#include "driver/flow.h"

#include "driver/options.h"
#include "machine/loop.h"

// dorvex's copies of the loop: keys, and the two options.
template <int LINEAR, int SINGLE> struct DorvexLoop {
    static constexpr int track_frontier = 0;
    static constexpr int linear = LINEAR, single_step = SINGLE, poll_keys = 1, count_steps = 0,
                         step_limit = 0;
    static constexpr uint64_t hook_every = 0;
    static int hook(RunStats *) { return 1; }
};

void run_machine(void) {
    int end;
    if (machine_start(nullptr, &end)) {
        if (options.opt_single_step)
            end = options.opt_linear ? machine_loop<DorvexLoop<1, 1>>(nullptr)
                                     : machine_loop<DorvexLoop<0, 1>>(nullptr);
        else
            end = options.opt_linear ? machine_loop<DorvexLoop<1, 0>>(nullptr)
                                     : machine_loop<DorvexLoop<0, 0>>(nullptr);
    }
    machine_print_end(end);
}
