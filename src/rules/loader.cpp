// load_function: the function file read item by item with the scanner, each
// element inserted into rule_list, the first fault reported with the number
// of its element.
#include "rules/loader.h"

#include <cstdio>

#include "driver/console.h"
#include "driver/options.h"
#include "rules/rules.h"
#include "rules/scan.h"

// The messages of the faults, German first, each after a line end of its own.
static const char *const ld_open_msg[2] = {
    "\nFEHLER - Kann Zustandsuebergangsfunktions-Datei nicht oeffnen\n",
    "\nERROR - can not open state-transition function\n"};
static const char *const ld_format_msg[2] = {
    "\nFEHLER - Falsches Format oder Lesefehler in Zustandsuebergangsfunktions-Datei\n",
    "\nERROR - wrong format or read error in state-transition function file\n"};
static const char *const ld_memory_msg[2] = {
    "\nFEHLER - Kann neues Listenelement nicht einfuegen : Speicherproblem\n",
    "\nERROR - can not insert new list element : memory problem\n"};
static const char *const ld_element_fmt[2] = {"Der Fehler trat beim %d. Element auf\n",
                                              "The error occured at the %d. element\n"};

static void ld_element_line(int element) { printf(ld_element_fmt[!options.opt_german], element); }

// A failed element: the message pair, the element line, the stream closed.
static int ld_fail(FILE *f, int element, const char *german, const char *english) {
    print_msg(german, english);
    ld_element_line(element);
    fclose(f);
    return 0;
}

// The elements of f into rule_list: 0 once all are in, else the fault with
// the number of the element at fault.
static int ld_read(FILE *f, int *element) {
    unsigned char chunk[SCAN_CHUNK];
    Scanner s;
    scan_open_stream(&s, f, chunk, &current);
    for (;;) {
        int event = scan_next(&s);
        if (event == SCAN_END) return 0;
        *element = s.element;
        if (event == SCAN_ERROR) return LOAD_FORMAT;
        if (event == SCAN_ELEMENT && !rule_insert(current)) return LOAD_MEMORY;
    }
}

int load_function(const char *path) {
    print_msg("Lade Zustandsuebergangsfunktion", "Loading state-transition function");
    FILE *f = open_or_say(path, "rt", ld_open_msg[0], ld_open_msg[1]);
    if (!f) return 0;
    int element = 0, fault = ld_read(f, &element);
    if (fault == LOAD_FORMAT) return ld_fail(f, element, ld_format_msg[0], ld_format_msg[1]);
    if (fault == LOAD_MEMORY) return ld_fail(f, element, ld_memory_msg[0], ld_memory_msg[1]);
    fclose(f);
    puts("...OK");
    return 1;
}

int load_function_quietly(const char *path, int *fault, int *element) {
    FILE *f = fopen(path, "rt");
    *element = 0;
    if (!f) {
        *fault = LOAD_OPEN;
        return 0;
    }
    *fault = ld_read(f, element);
    fclose(f);
    return *fault == 0;
}

const char *load_fault_message(int fault, int element, char *buf, size_t size) {
    int en = !options.opt_german;
    if (fault == LOAD_OPEN) {
        snprintf(buf, size, "%s", ld_open_msg[en] + 1);
        return buf;
    }
    int n =
        snprintf(buf, size, "%s", (fault == LOAD_FORMAT ? ld_format_msg : ld_memory_msg)[en] + 1);
    if (n >= 0 && (size_t)n < size)
        snprintf(buf + n, size - (size_t)n, ld_element_fmt[en], element);
    return buf;
}
