// The tape's two Stacks, the tape file, the tape display, the tape copy
// and the release of everything the program holds.
#include "tape/tape.h"

#include <cstdio>
#include <sys/stat.h>

#include "driver/console.h"
#include "rules/rules.h"
#include "platform/copyfile.h"

Stack tape_left;
Stack tape_right;
const char *save_keep_path = nullptr;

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
    return keep && stat(keep, &b) == 0 && S_ISREG(b.st_mode) && stat(path, &a) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int save_tape_with(const char *path, int (*put)(FILE *f)) {
    print_msg("\nSpeichere Bandinhalt nach Terminierung in seperate Datei",
              "\nSave tape content after termination into separate file");
    CopyFile c;
    c.failed = COPY_OPEN_FAILED;
    if (save_is_kept(path, save_keep_path) || !copy_open(&c, path)) {
        save_failed(&c);
        return 0;
    }
    int put_ok = put(c.f);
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
    stack_destroy(&tape_left);
    while (!stack_empty(&tape_right)) stack_pop(&tape_right);
    stack_destroy(&tape_right);
    rule_list_free();
}
