// The companions' loads and tape copy (companion.h), in a file of their own:
// a program that only checks files (dorvex-check) links none of the tape.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "companion/companion.h"
#include "driver/options.h"
#include "rules/loader.h"
#include "rules/rules.h"
#include "rules/textform.h"
#include "tape/tape.h"

int comp_quietly(int (*fn)(const char *path), const char *path) {
    fflush(stdout);
    FILE *screen = stdout;
    char *text = nullptr;
    size_t len = 0;
    FILE *memory = open_memstream(&text, &len);
    stdout = memory ? memory : stderr;
    int result = fn(path);
    stdout = screen;
    if (!memory) return result > 0;
    fclose(memory);
    if (result == 0) fwrite(text, 1, len, stderr);
    free(text);
    return result > 0;
}

static const char *comp_function_path;
static int comp_undefined = TEXTFORM_HALT_RULE;

// The tape, then the function; -1 where the text form failed, or the
// function is neither a file nor a machine in the text form: its message
// is on standard error already, and the loaders' say nothing of it.
static int comp_load_both(const char *tape) {
    if (!load_tape(tape)) return 0;
    const char *function = comp_function_path;
    TextformError err;
    if (!textform_is_argument(function)) {
        if (!textform_missed(function, &err)) return load_function(function);
        textform_print_error(stderr, comp_program, function, &err); // no file, no machine
        return -1;
    }
    TextformShape shape;
    if (textform_read(function, comp_undefined, &shape, &err)) return 1;
    textform_print_error(stderr, comp_program, function, &err);
    return -1;
}

int comp_load(const char *tape, const char *function, int undefined) {
    int left = stack_init(&tape_left), right = left && stack_init(&tape_right);
    if (!right) {
        if (left) stack_destroy(&tape_left);
        comp_error("kein Speicher fuer das Band", "no memory for the tape", nullptr, nullptr);
        return 0;
    }
    rule_list_init();
    comp_undefined = undefined;
    comp_function_path = function;
    int ok = comp_quietly(comp_load_both, tape);
    if (!ok) release_all();
    return ok;
}

static sig_atomic_t comp_copy_from = 0; // Ctrl-Cs before the copy began
static int (*comp_saver)(const char *path);

int comp_copy_pause = 0;

// The seam's wait, at the copy's first buffer: until a stopping signal
// comes, or a minute has passed.
static void comp_copy_wait(void) {
    comp_copy_pause = 0;
    fputs("[copy paused]", stderr);
    for (int i = 0; i < 600000 && comp_interrupts == comp_copy_from && !save_signal_waiting();
         i++) {
        struct timespec ts = {0, 100000};
        nanosleep(&ts, nullptr);
    }
}

static int comp_copy_stopped(void) {
    if (comp_copy_pause) comp_copy_wait();
    return comp_interrupts != comp_copy_from;
}

// The save, -1 where a signal stopped it: its messages are not the story.
static int comp_save(const char *path) {
    int ok = comp_saver(path);
    return ok ? 1 : save_was_stopped ? -1 : 0;
}

int comp_copy(const char *path, int (*save)(const char *path)) {
    if (!path) return 1;
    save_keep_path = function_path; // a typo, never meant: the rules overwritten by the tape
    save_stop = comp_copy_stopped;
    comp_copy_from = comp_interrupts;
    comp_saver = save;
    int ok = comp_quietly(comp_save, path);
    save_keep_path = nullptr;
    save_stop = nullptr;
    if (!ok && save_was_stopped)
        comp_error("Bandkopie abgebrochen, die alte Datei bleibt:",
                   "tape copy interrupted, the old file is kept:", path, nullptr);
    return ok;
}
