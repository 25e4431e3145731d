// Fuzz a whole program run, in-process through dorvex_main. The input holds
// the options, allocation failures to provoke, the tape file, the function
// file and the keys. The keyboard is replaced by those keys; once they are
// used up, a number of polls finds no key and then every poll finds ESC, so
// every run ends. Checks: no crash, no sanitizer report, every node and rule
// given back, the budget balanced, and the tape copy (and the tape shown after
// the run) equal to the tape as the run left it.
//
// The input's layout is in run_input.h.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdio_ext.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "driver/flow.h"
#include "driver/options.h"
#include "platform/keyboard.h"
#include "platform/membudget.h"
#include "rules/rules.h"
#include "tape/tape.h"

#include "fuzz/fuzz_output.h"
#include "support/run_input.h"
#include "support/run_texts.h"

using namespace run_texts;

// --- the keyboard, fed from the input ---

static const uint8_t *key_data;
static size_t key_size, key_pos;
static long idle_polls;
static bool keys_end_input;
static int key_pending = -1;

// The tape as the run left it, taken when the question after the run waits.
static std::string final_tape;
static bool final_taken;
static int final_answer; // the key that answered that question, or -1

static const std::string after_questions[] = {question_after(EN), question_after(DE)};

static std::string tape_now(void) {
    std::string left, right;
    for (StackNode *n = tape_left.head->next; n != tape_left.z; n = n->next) left += n->symbol;
    for (StackNode *n = tape_right.head->next; n != tape_right.z; n = n->next) right += n->symbol;
    return std::string(left.rbegin(), left.rend()) + right;
}

// A wait flushes standard output first: if what has been written ends with
// the question after the run, this is its wait.
static void check_for_last_question(void) {
    if (__fpending(stdout) != 0) return;
    struct stat st;
    if (fstat(1, &st) != 0) return;
    for (const std::string &q : after_questions) {
        size_t len = q.size();
        if ((size_t)st.st_size < len) continue;
        char buf[80];
        if (pread(1, buf, len, st.st_size - (off_t)len) != (ssize_t)len) continue;
        if (memcmp(buf, q.data(), len) == 0) {
            final_tape = tape_now();
            final_taken = true;
            final_answer = -2; // the next key answers it
        }
    }
}

// No key is ever read ahead into a buffer: every poll comes to kbd_hit.
size_t kbd_plain_waiting(void) { return 0; }
void kbd_drop_plain(size_t) {}

void kbd_open(void) {}
void kbd_start(void) {}
void kbd_start_in_foreground(void) {}
int kbd_names_terminal(const char *) { return 0; }
void kbd_output_escape(void) {}
void kbd_close(void) {}

int kbd_hit(void) {
    if (key_pending >= 0) return 1;
    check_for_last_question();
    if (key_pos < key_size) {
        key_pending = key_data[key_pos++];
    } else if (idle_polls > 0) {
        idle_polls--;
        return 0;
    } else {
        key_pending = 27;
    }
    if (final_answer == -2) final_answer = key_pending;
    return 1;
}

int kbd_get(void) {
    int c = key_pending;
    key_pending = -1;
    return c < 0 ? 0 : c;
}

int kbd_block(void) { return key_pos < key_size || !keys_end_input; }

// --- files and output ---

static char dir_path[] = "/tmp/dorvex-fuzz-run-XXXXXX";
static std::string tape_path_s, function_path_s, copy_path_s;

static void write_file(const std::string &path, const std::string &data) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f || fwrite(data.data(), 1, data.size(), f) != data.size() || fclose(f) != 0) abort();
}

static std::string read_file(const std::string &path, bool *exists) {
    FILE *f = fopen(path.c_str(), "rb");
    *exists = f != nullptr;
    std::string s;
    if (!f) return s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    fclose(f);
    return s;
}

static bool ends_with(const std::string &s, const std::string &end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

static void remove_files(void) {
    unlink(tape_path_s.c_str());
    unlink(function_path_s.c_str());
    unlink(copy_path_s.c_str());
    rmdir(dir_path);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    if (!mkdtemp(dir_path)) abort();
    atexit(remove_files);
    tape_path_s = std::string(dir_path) + "/tape";
    function_path_s = std::string(dir_path) + "/function";
    copy_path_s = std::string(dir_path) + "/copy";
    char out_path[] = "/tmp/dorvex-fuzz-run-out-XXXXXX";
    int out = mkstemp(out_path);
    if (out < 0) abort();
    fflush(stdout);
    dup2(out, 1);
    close(out);
    unlink(out_path);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    run_input::Input in = run_input::decode(data, size);
    unsigned flags = in.flags;
    idle_polls = in.idle_polls;
    write_file(tape_path_s, in.tape);
    write_file(function_path_s, in.function);
    key_data = (const uint8_t *)in.keys.data(), key_size = in.keys.size(), key_pos = 0;
    key_pending = -1;
    keys_end_input = flags & run_input::KEYS_END_INPUT;
    final_taken = false;
    final_answer = -1;
    unlink(copy_path_s.c_str());

    std::string args[] = {"dorvex", tape_path_s, function_path_s};
    char *argv[8];
    int argc = 0;
    for (auto &a : args) argv[argc++] = &a[0];
    char opt_e[] = "-e", opt_l[] = "-l", opt_g[] = "-g";
    if (flags & run_input::SINGLE_STEP) argv[argc++] = opt_e;
    if (flags & run_input::LINEAR) argv[argc++] = opt_l;
    if (flags & run_input::GERMAN) argv[argc++] = opt_g;
    if (!(flags & run_input::NO_COPY)) argv[argc++] = &copy_path_s[0];
    argv[argc] = nullptr;

    options_reset();
    current = Transition{};
    mem_fail_cell_at = in.fail_cell;
    mem_fail_rule_at = in.fail_rule;
    take_output();
    int status = dorvex_main(argc, argv);
    std::string out = take_output();
    mem_fail_cell_at = mem_fail_rule_at = 0;

    // Everything given back, the pool's blocks included.
    if (node_pool.live != 0 || rule_list != nullptr || node_pool.blocks != nullptr) abort();
    if (mem_budget != mem_budget_start) abort();

    Lang l = flags & run_input::GERMAN ? DE : EN;
    if (status == 0) {
        if (!ends_with(out, closing(l))) abort();
        if (!final_taken) abort(); // every run reaches the question after it
        bool exists = false;
        std::string copy = read_file(copy_path_s, &exists);
        if (flags & run_input::NO_COPY) {
            if (exists) abort();
        } else {
            if (ends_with(out, saved(l) + closing(l))) {
                if (!exists || copy != final_tape) abort();
            } else if (ends_with(out, saving(l) + closing(l))) {
                if (exists) abort(); // the rewind failed: no copy is made
            } else {
                abort();
            }
            bool yes = final_answer == 'j' || final_answer == 'J' || final_answer == 'y' ||
                       final_answer == 'Y';
            if (yes && out.find(after(l, shown(l, final_tape)) + saving(l)) == std::string::npos)
                abort();
        }
    } else if (status == 1) {
        // Only a load or an allocation can fail here.
        bool known = ends_with(out, flow_out_of_memory(l)) || ends_with(out, tape_memory_error(l));
        known = known || function_error_at_end(l, out, format_error(l)) ||
                function_error_at_end(l, out, insert_error(l));
        if (!known) abort();
    } else {
        abort();
    }
    return 0;
}
