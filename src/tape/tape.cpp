// The tape's two Stacks, the tape file, the tape display, the tape copy
// and the release of everything the program holds.
#include "tape/tape.h"

#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include "driver/console.h"
#include "rules/rules.h"
#include "platform/copyfile.h"

Stack tape_left;
Stack tape_right;
const char *save_keep_path = nullptr;
int (*save_stop)(void) = nullptr;
uint64_t save_bytes = 0;
int save_was_stopped = 0;

// Walks the whole list. For cells a, b, a it gives 3 with any set, whatever symbol is, and 2 with
// any 0 and symbol 'a'.
static int64_t tape_count_in(const Stack *s, int any, char symbol) {
    int64_t n = 0;
    for (const StackNode *c = s->head->next; c != s->z; c = c->next)
        n += any || c->symbol == symbol;
    return n;
}

int64_t tape_cell_count(void) {
    return tape_count_in(&tape_left, 1, 0) + tape_count_in(&tape_right, 1, 0);
}

int64_t tape_symbol_count(char symbol) {
    return tape_count_in(&tape_left, 0, symbol) + tape_count_in(&tape_right, 0, symbol);
}

int load_tape(const char *path) {
    print_msg("Lade Band-Datei", "Loading tape file");
    FILE *f = open_or_say(path, "rb", "\nFEHLER - Kann Band-Datei nicht oeffnen\n",
                          "\nERROR - can not open tape file\n");
    if (!f) return 0;
    while (!feof_unlocked(f)) {
        int c = getc_unlocked(f);
        if (c == EOF) {
            // A directory opens fine and then fails every read without ever
            // reaching its end: without this test the loop would never end.
            if (ferror(f)) {
                print_msg("\nFEHLER - Lesefehler in Band-Datei\n",
                          "\nERROR - read error in tape file\n");
                fclose(f);
                return 0;
            }
            // The plain end: this getc set the flag that the loop test reads. An empty file
            // therefore loads as an empty tape and succeeds.
            continue;
        }
        if (!stack_append(&tape_right, (char)c)) {
            print_msg("\nFEHLER - Kann Daten nicht auf/in stack schieben : Speicherproblem\n",
                      "\nERROR - can not move data to stack : memory problem\n");
            fclose(f);
            return 0;
        }
    }
    fclose(f);
    puts("...OK");
    return 1;
}

// tape_left has its nearest cell first, so a, b left of c move as b, then a, giving a, b, c. Each
// pop frees the node that the next push takes.
int rewind_tape(void) {
    while (!stack_empty(&tape_left))
        if (!stack_push(&tape_right, stack_pop(&tape_left))) return 0;
    return 1;
}

int show_tape(void) {
    if (!rewind_tape()) return 0;
    if (stack_empty(&tape_right)) {
        print_msg("Das Band ist leer !", "The tape is empty !");
        return 1;
    }
    int escape = 0;
    while (!stack_empty(&tape_right)) {
        char c = stack_pop(&tape_right);
        if (!stack_push(&tape_left, c)) return 0;
        putchar_unlocked((unsigned char)c);
        escape |= c == 27;
    }
    if (escape) console_escape_out();
    return rewind_tape();
}

static void save_error(void) {
    print_msg("\nFEHLER - Kann Daten nicht in seperate Band-Datei speichern\n",
              "\nERROR - can not store data into separate tape file\n");
}

static void save_failed(const CopyFile *c) {
    if (c->failed == COPY_OPEN_FAILED)
        print_msg("\nFEHLER - Kann seperate Band-Datei nicht oeffnen\n",
                  "\nERROR - can not open tape file\n");
    else
        save_error();
}

// Does path name the regular file keep?
static int save_is_kept(const char *path, const char *keep) {
    struct stat a, b;
    // Device and inode are compared, not names, so a link or another spelling of keep matches too.
    // A path that does not exist yet never does.
    return keep && stat(keep, &b) == 0 && S_ISREG(b.st_mode) && stat(path, &a) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Room for the copy where path is a regular file or names none yet: its
// file system's free space, before anything is opened (a file written in
// place is emptied by the open). The old file's own space is not counted:
// the new file stands beside it until the rename.
static int save_fits(const char *path) {
    struct stat st;
    struct statvfs fs;
    char folder[PATH_MAX];
    const char *where = path;
    if (stat(path, &st) == 0) {
        if (!S_ISREG(st.st_mode)) return 1;
    } else {
        const char *slash = strrchr(path, '/');
        size_t len = slash ? (size_t)(slash - path) : 0;
        if (len >= sizeof folder) return 1;
        memcpy(folder, path, len);
        folder[len] = '\0';
        where = !slash ? "." : len ? folder : "/";
    }
    if (statvfs(where, &fs) != 0) return 1;
    uint64_t bytes = save_bytes ? save_bytes : (uint64_t)tape_cell_count();
    if (bytes / fs.f_frsize <= (uint64_t)fs.f_bavail) return 1;
    errno = ENOSPC;
    return 0;
}

int save_signal_waiting(void) {
    sigset_t waiting;
    if (sigpending(&waiting) != 0) return 0;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        struct sigaction now;
        if (sigismember(&waiting, sig) && sigaction(sig, nullptr, &now) == 0 &&
            now.sa_handler != SIG_IGN) // nohup & co.: never meant to stop us
            return 1;
    }
    return 0;
}

// A stopping signal came, caught or waiting blocked.
static int save_stopped(void) { return save_stop() || save_signal_waiting(); }

// The stream the writer fills when a signal may stop the copy: each of its
// buffers goes on into the copy's file only while no signal has come.
static ssize_t save_guard_write(void *to, const char *buf, size_t n) {
    if (save_stopped()) {
        save_was_stopped = 1;
        return -1;
    }
    return fwrite(buf, 1, n, (FILE *)to) == n ? (ssize_t)n : -1;
}

static FILE *save_guard(FILE *to) {
    cookie_io_functions_t io = {nullptr, save_guard_write, nullptr, nullptr};
    FILE *g = fopencookie(to, "w", io);
    if (g) setvbuf(g, nullptr, _IOFBF, 1 << 16);
    return g;
}

// The writer's bytes through the guard, where there is one: 1, 0 on a
// write error or a stop, -1 as put returns it.
static int save_put(FILE *f, int (*put)(FILE *f)) {
    if (!save_stop) return put(f);
    FILE *g = save_guard(f);
    if (!g) return 0;
    int ok = put(g);
    if (fclose(g) != 0 && ok > 0) ok = 0;
    return ok;
}

int save_tape_with(const char *path, int (*put)(FILE *f)) {
    print_msg("\nSpeichere Bandinhalt nach Terminierung in seperate Datei",
              "\nSave tape content after termination into separate file");
    save_was_stopped = 0;
    CopyFile c;
    c.failed = COPY_OPEN_FAILED;
    if (save_is_kept(path, save_keep_path)) {
        save_failed(&c);
        return 0;
    }
    if (save_stop && !save_fits(path)) { // refused at once: nothing is opened
        save_error();
        return 0;
    }
    if (!copy_open(&c, path)) {
        save_failed(&c);
        return 0;
    }
    int put_ok = save_put(c.f, put);
    if (put_ok <= 0) {
        if (put_ok == 0) save_error();
        copy_abandon(&c);
        return 0;
    }
    // Buffered bytes reach the file only here: a full disk may show only now.
    if (!copy_close(&c)) {
        save_failed(&c);
        return 0;
    }
    puts("...OK");
    return 1;
}

// The cells from the leftmost on; the tape is empty afterwards.
static int save_put_cells(FILE *f) {
    if (!rewind_tape()) return -1;
    while (!stack_empty(&tape_right))
        if (putc_unlocked((unsigned char)stack_pop(&tape_right), f) == EOF) return 0;
    return 1;
}

int save_tape(const char *path) { return save_tape_with(path, save_put_cells); }

void release_all(void) {
    while (!stack_empty(&tape_left)) stack_pop(&tape_left);
    // Gives back only the sentinels, hence the popping first. The pool's blocks stay while
    // tape_right still holds nodes.
    stack_destroy(&tape_left);
    while (!stack_empty(&tape_right)) stack_pop(&tape_right);
    stack_destroy(&tape_right);
    rule_list_free();
}
