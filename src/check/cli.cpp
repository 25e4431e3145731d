// dorvex-check's command line and the flow of one file: read it, scan it,
// analyse its rules, print the report or the graph.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "check/check_internal.h"

ChkOptions chk_options;
ChkFile chk;

// A check that runs out of memory ends the program.
static void chk_out_of_memory(void) {
    fprintf(stderr, "%s",
            chk_tr("dorvex-check: nicht genug Speicher\n", "dorvex-check: out of memory\n"));
    exit(2);
}

// ---- one file ----

// The whole file into chk.data; 0 with the message if it cannot be read.
static int chk_read(const char *path) {
    FILE *f = fopen(path, "rb");
    if (!f) {
        fprintf(stderr,
                chk_tr("dorvex-check: kann %s nicht oeffnen\n", "dorvex-check: cannot open %s\n"),
                path);
        return 0;
    }
    size_t n = 0, got;
    chk.bytes.resize(1 << 16);
    while ((got = fread(chk.bytes.data() + n, 1, chk.bytes.size() - n, f)) > 0)
        if ((n += got) == chk.bytes.size()) chk.bytes.resize(2 * n);
    int failed = ferror(f);
    fclose(f);
    if (failed) {
        fprintf(stderr,
                chk_tr("dorvex-check: kann %s nicht lesen\n", "dorvex-check: cannot read %s\n"),
                path);
        return 0;
    }
    chk.data = chk.bytes.data();
    chk.size = (int64_t)n;
    return 1;
}

static void chk_release(void) { chk = ChkFile(); }

int chk_file(const char *path) {
    std::set_new_handler(chk_out_of_memory);
    chk = ChkFile();
    chk.path = path;
    if (!chk_read(path)) {
        chk_release();
        return 2;
    }
    chk_scan();
    if (!chk.errors) chk_analyse();
    if (chk_options.dot && !chk.errors)
        chk_dot();
    else
        chk_report();
    int result = chk.errors ? 1 : 0;
    chk_release();
    return result;
}

// ---- the command line ----

static void chk_usage(void) {
    fputs(chk_tr("Aufruf: dorvex-check [-g] [--dot] FUNKTION...\n"
                 "Prueft Zustandsuebergangsfunktions-Dateien fuer dorvex: jeder Fehler mit Zeile,\n"
                 "Spalte und dem, was erwartet wurde.\n"
                 "  -g     deutsche Meldungen\n"
                 "  --dot  statt der Meldungen den Zustandsgraphen in DOT (fuer dot -Tpng)\n",
                 "usage: dorvex-check [-g] [--dot] FUNCTION...\n"
                 "Checks state-transition function files for dorvex: every mistake with its line,\n"
                 "its column and what was expected.\n"
                 "  -g     German messages\n"
                 "  --dot  instead of the diagnostics, the state graph in DOT (for dot -Tpng)\n"),
          stderr);
}

int chk_main(int argc, char **argv) {
    int files = 0, bad = 0;
    chk_options = ChkOptions{0, 0};
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "-g"))
            chk_options.german = 1;
        else if (!strcmp(argv[i], "--dot"))
            chk_options.dot = 1;
        else if (argv[i][0] == '-' && argv[i][1])
            bad = 1;
        else
            files++;
    }
    if (bad || !files) {
        chk_usage();
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; i++) {
        if (argv[i][0] == '-' && argv[i][1]) continue;
        int result = chk_file(argv[i]);
        if (result > status) status = result;
    }
    return status;
}
