// dorvex-convert: a machine in the one-line text form becomes a function file
// for dorvex, and a function file becomes its text form where it has one.
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "driver/options.h"
#include "platform/process.h"
#include "rules/rules.h"
#include "rules/scan.h"
#include "rules/textform.h"

static const char *cv_tr(const char *german, const char *english) {
    return options.opt_german ? german : english;
}

static void cv_usage(FILE *out) {
    fputs(cv_tr("Aufruf: dorvex-convert [-g] [--undefined halt|empty] [--halt BUCHSTABE] AUTOMAT\n"
                "Ist AUTOMAT ein Automat in der einzeiligen Textform (z. B. 1RB1LB_1LA1RZ), wird\n"
                "er als Zustandsuebergangsfunktions-Datei fuer dorvex ausgegeben; ist er eine\n"
                "solche Datei, wird ihre Textform ausgegeben.\n"
                "  -g                      deutsche Texte\n"
                "  --undefined halt|empty  --- als anhaltender Schritt, der 1 schreibt und nach\n"
                "                          rechts geht (Vorgabe), oder als fehlende Regel\n"
                "  --halt BUCHSTABE        der Buchstabe fuer das Anhalten in der Textform\n"
                "                          (Vorgabe Z)\n",
                "usage: dorvex-convert [-g] [--undefined halt|empty] [--halt LETTER] MACHINE\n"
                "If MACHINE is a machine in the one-line text form (e.g. 1RB1LB_1LA1RZ), prints\n"
                "it as a state-transition function file for dorvex; if it is such a file, prints\n"
                "its text form.\n"
                "  -g                      German texts\n"
                "  --undefined halt|empty  --- as a halting step that writes 1 and moves right\n"
                "                          (the default), or as no rule\n"
                "  --halt LETTER           the letter of the halting transitions in the text\n"
                "                          form (default Z)\n"),
          out);
}

static void cv_error(const char *german, const char *english, const char *arg) {
    fprintf(stderr, "dorvex-convert: %s", cv_tr(german, english));
    if (arg) fprintf(stderr, " '%s'", arg);
    fputc('\n', stderr);
}

// --- text to function file ---

// The header comment: the text, the letters of the states, the halting
// letters the text uses, the symbols, and what --- became.
static void cv_header(const char *text, const TextformShape *shape, int undefined) {
    int german = options.opt_german;
    printf("{ %s\n", text);
    printf(german ? "  aus der einzeiligen Textform, von dorvex-convert.\n"
                  : "  from the one-line text form, by dorvex-convert.\n");
    printf(german ? "  Zustaende:" : "  States:");
    for (int r = 0; r < shape->states; r++) printf("%s %c = %d", r ? "," : "", 'A' + r, r);
    std::string halts;
    for (const char *p = text; p[0] && p[1] && p[2]; p += p[0] == '_' ? 1 : 3)
        if (p[0] != '_' && p[0] != '-' && p[2] - 'A' >= shape->states &&
            halts.find(p[2]) == std::string::npos)
            halts += p[2];
    if (halts.empty())
        printf(german ? ".\n  Kein Uebergang haelt an.\n" : ".\n  No transition halts.\n");
    else
        printf(german ? ".\n  %s haelt an: der Endezustand -1.\n"
                      : ".\n  %s halts: the final state -1.\n",
               halts.c_str());
    printf(german ? "  Symbole: 0 = '*' (das Leerzeichen)" : "  Symbols: 0 = '*' (the blank)");
    for (int j = 1; j < shape->symbols; j++) printf(", %d = '%d'", j, j);
    printf(".\n");
    if (strstr(text, "---"))
        printf(
            undefined == TEXTFORM_EMPTY
                ? (german
                       ? "  --- (undefiniert) hat keine Regel: der Lauf endet dort in der leeren "
                         "Menge.\n"
                       : "  --- (undefined) has no rule: the run ends there in the empty set.\n")
                : (german ? "  --- (undefiniert) haelt an: schreibt 1, geht nach rechts und in den "
                            "Endezustand -1.\n"
                          : "  --- (undefined) halts: it writes 1, moves right and enters the "
                            "final state -1.\n"));
    printf("}\n\n");
}

// A symbol as an element writes it: the character and a number after it.
static const char *cv_symbol(char *buf, char c) {
    snprintf(buf, 4, "%c0", c);
    return buf;
}

// One element per rule, in the text's order, each commented with its letters.
static void cv_elements(const char *text, const TextformShape *shape, int undefined) {
    const Transition *t = rule_list;
    while (t && t->next) t = t->next; // the first inserted
    for (int r = 0; r < shape->states; r++)
        for (int j = 0; j < shape->symbols; j++) {
            const char *cell = text + r * (3 * shape->symbols + 1) + 3 * j;
            if (cell[0] == '-' && undefined == TEXTFORM_EMPTY) {
                printf("%-25s { %c%d: --- %s }\n", "", 'A' + r, j, cv_tr("keine Regel", "no rule"));
                continue;
            }
            char element[64], a[4], b[4];
            snprintf(element, sizeof element, "(%d, %s) -> (%d, %s, %c)", (int)t->state,
                     cv_symbol(a, t->symbol), (int)t->next_state, cv_symbol(b, t->write_symbol),
                     t->move);
            printf("%-25s { %c%d: %.3s%s }\n", element, 'A' + r, j, cell,
                   cell[0] == '-' ? cv_tr(" haelt an", " halts") : "");
            t = t->prev;
        }
}

static int cv_from_text(const char *text, int undefined) {
    TextformShape shape;
    TextformError err;
    if (!textform_read(text, undefined, &shape, &err)) {
        textform_print_error(stderr, "dorvex-convert", text, &err);
        return 1;
    }
    cv_header(text, &shape, undefined);
    cv_elements(text, &shape, undefined);
    return 0;
}

// --- function file to text ---

// The file into rule_list as dorvex loads it, without the loader's messages.
static int cv_load(const char *path) {
    FILE *f = fopen(path, "rt");
    if (!f) {
        cv_error("kann die Datei nicht oeffnen:", "cannot open the file", path);
        return 0;
    }
    static unsigned char chunk[SCAN_CHUNK];
    Scanner s;
    scan_open_stream(&s, f, chunk, &current);
    int event;
    while ((event = scan_next(&s)) != SCAN_END && event != SCAN_ERROR)
        if (event == SCAN_ELEMENT && !rule_insert(current)) break;
    fclose(f);
    if (event == SCAN_END) return 1;
    fprintf(stderr,
            cv_tr("dorvex-convert: '%s': dorvex laedt die Datei nicht, Fehler beim %d. Element "
                  "(dorvex-check zeigt wo und warum)\n",
                  "dorvex-convert: '%s': dorvex does not load the file, the error is at element "
                  "%d (dorvex-check shows where and why)\n"),
            path, s.element);
    return 0;
}

static int cv_from_file(const char *path, char halt) {
    if (!cv_load(path)) return 1;
    std::string text;
    TextformError err;
    if (!textform_write(halt, &text, &err)) {
        fprintf(stderr, "dorvex-convert: '%s': %s\n", path, err.text);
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
};

// Returns 1 to convert, 0 after the usage for --help, -1 after an error.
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
        } else if (!strcmp(arg, "--undefined") && value &&
                   (!strcmp(value, "halt") || !strcmp(value, "empty"))) {
            a->undefined = !strcmp(value, "empty") ? TEXTFORM_EMPTY : TEXTFORM_HALT_RULE;
            i++;
        } else if (!strcmp(arg, "--halt") && value && value[0] >= 'A' && value[0] <= 'Z' &&
                   !value[1]) {
            a->halt = value[0];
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
    proc_fix_std_fds();
    CvArgs a = {nullptr, TEXTFORM_HALT_RULE, 'Z'};
    int args = cv_args(argc, argv, &a);
    if (args <= 0) {
        if (args < 0) cv_usage(stderr);
        return args < 0 ? 2 : 0;
    }
    rule_list_init();
    struct stat st;
    int status;
    if (stat(a.machine, &st) == 0)
        status = cv_from_file(a.machine, a.halt);
    else if (textform_looks_like(a.machine))
        status = cv_from_text(a.machine, a.undefined);
    else {
        cv_error("kann die Datei nicht oeffnen:", "cannot open the file", a.machine);
        status = 1;
    }
    rule_list_free();
    if (fflush(stdout) != 0) status = 1;
    return status;
}
