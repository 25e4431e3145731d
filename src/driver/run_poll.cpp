// The run's poll of the keyboard.
#include "driver/run_poll.h"

#include "driver/keys.h"
#include "platform/keyboard.h"

RunPollAnswer run_poll_next(long taken) {
    kbd_drop_plain((size_t)taken);
    char key;
    if (!poll_key(&key)) return RunPollAnswer{{RUN_POLL_SKIP, 0}, -1};
    long plain = (long)kbd_plain_waiting();
    return RunPollAnswer{{plain, plain}, (unsigned char)key};
}

void run_poll_done(RunPoll p) { kbd_drop_plain((size_t)(p.keys - p.skip)); }
