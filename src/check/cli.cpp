// dorvex-check's command line and the flow of one file: read it, scan it,
// analyse its rules, print the report or the graph.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "check/check_internal.h"
#include "driver/options.h"
#include "rules/textform.h"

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

// A machine in the text form as its function file into chk.data; 0 after
// the message when the text does not read as the form.
static int chk_text(const char *text) {
    std::string file;
    TextformError err;
    options.opt_german = chk_options.german;
    if (!textform_file(text, chk_options.undefined, &file, &err)) {
        textform_print_error(stdout, "dorvex-check", text, &err);
        return 0;
    }
    chk.bytes.assign(file.begin(), file.end());
    chk.data = chk.bytes.data();
    chk.size = (int64_t)file.size();
    return 1;
}

static void chk_release(void) { chk = ChkFile(); }

int chk_file(const char *path) {
    std::set_new_handler(chk_out_of_memory);
    chk = ChkFile();
    chk.path = path;
    if (textform_is_argument(path)) {
        if (!chk_text(path)) {
            chk_release();
            return 1;
        }
    } else if (!chk_read(path)) {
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
    fputs(
        chk_tr("Aufruf: dorvex-check [-g] [--dot] [--undefined halt|empty] FUNKTION...\n"
               "Prueft Zustandsuebergangsfunktions-Dateien fuer dorvex: jeder Fehler mit Zeile,\n"
               "Spalte und dem, was erwartet wurde. FUNKTION kann auch ein Automat in der\n"
               "einzeiligen Textform sein, etwa 1RB1LB_1LA1RZ.\n"
               "  -g           deutsche Meldungen\n"
               "  --dot        statt der Meldungen den Zustandsgraphen in DOT (fuer dot -Tpng)\n"
               "  --undefined  --- in der Textform: halt (anhaltender Schritt, Vorgabe) oder\n"
               "               empty (keine Regel)\n",
               "usage: dorvex-check [-g] [--dot] [--undefined halt|empty] FUNCTION...\n"
               "Checks state-transition function files for dorvex: every mistake with its line,\n"
               "its column and what was expected. FUNCTION may also be a machine in the\n"
               "one-line text form, such as 1RB1LB_1LA1RZ.\n"
               "  -g           German messages\n"
               "  --dot        instead of the diagnostics, the state graph in DOT (for dot -Tpng)\n"
               "  --undefined  --- in the text form: halt (a halting step, the default) or\n"
               "               empty (no rule)\n"),
        stderr);
}

int chk_main(int argc, char **argv) {
    int bad = 0;
    std::vector<const char *> files;
    chk_options = ChkOptions{0, 0, TEXTFORM_HALT_RULE};
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (!strcmp(arg, "-g"))
            chk_options.german = 1;
        else if (!strcmp(arg, "--dot"))
            chk_options.dot = 1;
        else if (!strcmp(arg, "--undefined") && i + 1 < argc &&
                 (!strcmp(argv[i + 1], "halt") || !strcmp(argv[i + 1], "empty")))
            chk_options.undefined =
                !strcmp(argv[++i], "empty") ? TEXTFORM_EMPTY : TEXTFORM_HALT_RULE;
        else if (arg[0] == '-' && arg[1] && (!textform_looks_like(arg) || !strcmp(arg, "--")))
            bad = 1;
        else
            files.push_back(arg); // a text form may start with ---
    }
    if (bad || files.empty()) {
        chk_usage();
        return 2;
    }
    int status = 0;
    for (const char *f : files) {
        int result = chk_file(f);
        if (result > status) status = result;
    }
    return status;
}
