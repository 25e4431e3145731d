// dorvex's polls of the keyboard and its wait for a key.
#include "driver/keys.h"

#include <cstdio>

#include "platform/keyboard.h"

int poll_key(char *key) {
    if (!kbd_hit()) return 0;
    *key = (char)kbd_get();
    return 1;
}

void wait_key(char *key) {
    kbd_start();
    fflush(stdout);
    while (!poll_key(key)) {
        if (!kbd_block()) {
            *key = KEY_ESC;
            return;
        }
    }
}
