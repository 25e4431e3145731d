// dorvex-convert: a machine in the one-line text form becomes a function file
// for dorvex, and a function file becomes its text form where it has one.
#include <cstdio>
#include <cstring>
#include <string>

#include "companion/companion.h"
#include "driver/options.h"
#include "generated/version.h"
#include "rules/loader.h"
#include "rules/rules.h"
#include "rules/textform.h"

static void cv_usage(FILE *out) {
    fputs(
        comp_tr("Aufruf: dorvex-convert [-g] [--undefined halt|empty] [--halt BUCHSTABE]\n"
                "                      [--symbols LISTE] AUTOMAT\n"
                "        dorvex-convert --help | --version\n"
                "Ist AUTOMAT ein Automat in der einzeiligen Textform (z. B. 1RB1LB_1LA1RZ), wird\n"
                "er als Zustandsuebergangsfunktions-Datei fuer dorvex ausgegeben; ist er eine\n"
                "solche Datei, wird ihre Textform ausgegeben.\n"
                "  -g                      deutsche Texte\n"
                "  --undefined halt|empty  --- als anhaltender Schritt, der 1 schreibt und nach\n"
                "                          rechts geht (Vorgabe), oder als fehlende Regel\n"
                "  --halt BUCHSTABE        der Buchstabe fuer das Anhalten in der Textform\n"
                "                          (Vorgabe Z)\n"
                "  --symbols LISTE         die Bytes der Symbole 0, 1, ... der Textform, das\n"
                "                          Leerzeichen * zuerst (Vorgabe *123456789; z. B. *01)\n"
                "  --help, --version       dieser Text, oder die Version\n",
                "usage: dorvex-convert [-g] [--undefined halt|empty] [--halt LETTER]\n"
                "                      [--symbols LIST] MACHINE\n"
                "       dorvex-convert --help | --version\n"
                "If MACHINE is a machine in the one-line text form (e.g. 1RB1LB_1LA1RZ), prints\n"
                "it as a state-transition function file for dorvex; if it is such a file, prints\n"
                "its text form.\n"
                "  -g                      German texts\n"
                "  --undefined halt|empty  --- as a halting step that writes 1 and moves right\n"
                "                          (the default), or as no rule\n"
                "  --halt LETTER           the letter of the halting transitions in the text\n"
                "                          form (default Z)\n"
                "  --symbols LIST          the bytes of the symbols 0, 1, ... of the text form,\n"
                "                          the blank * first (default *123456789; e.g. *01)\n"
                "  --help, --version       this text, or the version\n"),
        out);
}

static void cv_error(const char *german, const char *english, const char *arg) {
    comp_error(german, english, arg, nullptr);
}

// --- text to function file ---

static int cv_from_text(const char *text, int undefined) {
    std::string file;
    TextformError err;
    if (!textform_file(text, undefined, &file, &err)) {
        textform_print_error(stderr, "dorvex-convert", text, &err);
        return 1;
    }
    fputs(file.c_str(), stdout);
    return 0;
}

// --- function file to text ---

// The file into rule_list as dorvex loads it, without the loader's messages.
static int cv_load(const char *path) {
    int fault, element;
    if (load_function_quietly(path, &fault, &element)) return 1;
    if (fault == LOAD_OPEN)
        cv_error("kann die Datei nicht oeffnen:", "cannot open the file", path);
    else if (fault == LOAD_MEMORY)
        cv_error("kein Speicher fuer die Regeln:", "no memory for the rules:", path);
    else
        fprintf(stderr,
                comp_tr("dorvex-convert: '%s': dorvex laedt die Datei nicht, Fehler beim %d. "
                        "Element (dorvex-check zeigt wo und warum)\n",
                        "dorvex-convert: '%s': dorvex does not load the file, the error is at "
                        "element %d (dorvex-check shows where and why)\n"),
                comp_visible(path).c_str(), element);
    return 0;
}

static int cv_from_file(const char *path, char halt) {
    if (!cv_load(path)) return 1;
    std::string text;
    TextformError err;
    if (!textform_write(halt, &text, &err)) {
        fprintf(stderr, "dorvex-convert: '%s': %s\n", comp_visible(path).c_str(), err.text);
        if (strstr(err.text, comp_tr("Symbol", "symbol")))
            fputs(comp_tr("dorvex-convert: --symbols LISTE nennt andere Bytes, etwa --symbols "
                          "'*01'\n",
                          "dorvex-convert: --symbols LIST names other bytes, such as --symbols "
                          "'*01'\n"),
                  stderr);
        return 1;
    }
    printf("%s\n", text.c_str());
    return 0;
}

// --- the command line ---

struct CvArgs {
    const char *machine;
    int undefined;
    char halt;
    const char *symbols; // --symbols, or null
};

// Returns 1 to convert, 0 after the usage for --help or the version, -1
// after an error.
static int cv_args(int argc, char **argv, CvArgs *a) {
    int only_machine = 0, machines = 0;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (only_machine || arg[0] != '-' || arg[1] == '\0' ||
            (textform_looks_like(arg) && strcmp(arg, "--") != 0)) {
            a->machine = arg;
            machines++;
        } else if (!strcmp(arg, "--")) {
            only_machine = 1;
        } else if (!strcmp(arg, "-g")) {
            options.opt_german = 1;
        } else if (!strcmp(arg, "-h") || !strcmp(arg, "--help")) {
            cv_usage(stdout);
            return 0;
        } else if (!strcmp(arg, "--version")) {
            printf("dorvex-convert %s\n", VERSION_TEXT);
            return 0;
        } else if (!strcmp(arg, "--undefined") && value &&
                   (!strcmp(value, "halt") || !strcmp(value, "empty"))) {
            a->undefined = !strcmp(value, "empty") ? TEXTFORM_EMPTY : TEXTFORM_HALT_RULE;
            i++;
        } else if (!strcmp(arg, "--halt") && value && value[0] >= 'A' && value[0] <= 'Z' &&
                   !value[1]) {
            a->halt = value[0];
            i++;
        } else if (!strcmp(arg, "--symbols") && value) {
            a->symbols = value;
            i++;
        } else {
            cv_error(
                "unbekannte Option oder falscher Wert:", "unknown option or wrong value:", arg);
            return -1;
        }
    }
    if (machines == 1) return 1;
    cv_error(machines ? "mehr als ein Automat" : "kein Automat",
             machines ? "more than one machine" : "no machine", nullptr);
    return -1;
}

int main(int argc, char **argv) {
    comp_start("dorvex-convert");
    CvArgs a = {nullptr, TEXTFORM_HALT_RULE, 'Z', nullptr};
    int args = cv_args(argc, argv, &a);
    TextformError err;
    if (args > 0 && a.symbols && !textform_set_symbols(a.symbols, &err)) {
        fprintf(stderr, "dorvex-convert: --symbols '%s': %s\n", comp_visible(a.symbols).c_str(),
                err.text);
        args = -1;
    }
    if (args <= 0) {
        if (args < 0) cv_usage(stderr);
        return comp_args_status(args);
    }
    rule_list_init();
    int status = textform_is_argument(a.machine) ? cv_from_text(a.machine, a.undefined)
                                                 : cv_from_file(a.machine, a.halt);
    rule_list_free();
    if (!comp_close_stdout()) status = 1;
    return status;
}
