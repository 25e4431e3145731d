// load_function: the function file read item by item with the scanner, each
// element inserted into rule_list, the first fault reported with the number
// of its element.
#include "rules/loader.h"

#include <cstdio>

#include "driver/console.h"
#include "driver/options.h"
#include "rules/rules.h"
#include "rules/scan.h"

static void ld_element_line(int element) {
    if (options.opt_german)
        printf("Der Fehler trat beim %d. Element auf\n", element);
    else
        printf("The error occured at the %d. element\n", element);
}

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
    FILE *f =
        open_or_say(path, "rt", "\nFEHLER - Kann Zustandsuebergangsfunktions-Datei nicht oeffnen\n",
                    "\nERROR - can not open state-transition function\n");
    if (!f) return 0;
    int element = 0, fault = ld_read(f, &element);
    if (fault == LOAD_FORMAT)
        return ld_fail(
            f, element,
            "\nFEHLER - Falsches Format oder Lesefehler in Zustandsuebergangsfunktions-Datei\n",
            "\nERROR - wrong format or read error in state-transition function file\n");
    if (fault == LOAD_MEMORY)
        return ld_fail(f, element,
                       "\nFEHLER - Kann neues Listenelement nicht einfuegen : Speicherproblem\n",
                       "\nERROR - can not insert new list element : memory problem\n");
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
