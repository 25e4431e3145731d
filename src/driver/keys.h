// dorvex's key presses: a poll that never waits and a wait for one key, on
// the keyboard of platform/keyboard.h. Only dorvex reads keys; the copies of
// the loop that poll or single-step (loop.h) are its own.
#ifndef DORVEX_KEYS_H
#define DORVEX_KEYS_H

enum { KEY_ESC = 27 };

// Read one waiting key press into *key and return 1; return 0 at once if none.
int poll_key(char *key);

// Wait for one key press: output is flushed first, and once the input has
// ended for good the wait ends at once as if ESC had been pressed.
void wait_key(char *key);

#endif
