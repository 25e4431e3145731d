// Console messages, the usage screen and the word about ESC bytes.
#include "driver/console.h"

#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "driver/options.h"

void print_msg(const char *german, const char *english) {
    const char *text = options.opt_german ? german : english;
    fputs(text, stdout);
    size_t len = strlen(text);
    if (len && text[len - 1] != '\n') fflush(stdout);
}

FILE *open_or_say(const char *path, const char *mode, const char *german, const char *english) {
    FILE *f = fopen(path, mode);
    if (!f) print_msg(german, english);
    return f;
}

void (*console_escape_hook)(void) = nullptr;

void console_escape_out(void) {
    if (console_escape_hook && isatty(STDOUT_FILENO)) console_escape_hook();
}

static const char *const usage_lines[] = {
    "SYNTAX:\n\nDORVEX <TAPE> <STATE-TRANSITION FUNCTION> (<TAPE COPY> <-e> <-l>)\n",
    "PARAMETER:",
    "TAPE                       : Path to input tape",
    "STATE-TRANSITION FUNCTION  : Path to state-transition function",
    "TAPE COPY                  : Path to tape copy, after machine termination",
    "                             the tape content will be saved into a new file",
    "-e                         : single step mode on",
    "-l                         : linear limited machine on.",
    "                             The tape lenth is limited to the input tape length",
    "                             Must be set for binary input tapes !",
    "-g                         : German language messages on\n",
    "SYNTAX:\n\nDORVEX <BAND> <ZUSTANDSUEBERGANGSFUNKTION> (<BAND COPY> <-e> <-l>)\n",
    "PARAMETER:",
    "BAND                       : Pfadangabe des Eingabebandes",
    "ZUSTANDSUEBERGANGSFUNKTION : Pfadangabe der Zustandsuebergangsfunktion",
    "BAND COPY                  : Pfadangabe der Band copy, d.h. nach Terminierung",
    "                             des Automaten, wird Bandinhalt in seperate Datei",
    "                             gespeichert",
    "-e                         : Einzelschritt-Modus an, d.h. jeder Arbeitsschritt",
    "                             des Automaten wird angezeigt",
    "-l                         : linear beschraenkter Automat an, d.h. das",
    "                             Band ist auf die Laenge der Eingabe beschraenkt",
    "                             Dieser Schalter muss bei binaeren Eingabebaendern",
    "                             gesetzt werden !!",
    "-g                         : Deutsche Sprache an",
};

void print_usage(void) {
    printf("DORVEX V%s - %s\n\n", BANNER_VERSION_TEXT, BUILD_DATE_TEXT);
    for (const char *line : usage_lines) puts(line);
}
