// load_function: the function file read item by item with the scanner, each
// element inserted into rule_list, the first fault reported with the number
// of its element.
#include "loader.h"

#include <cstdio>

#include "../driver/console.h"
#include "../driver/options.h"
#include "rules.h"
#include "scan.h"

static void ld_element_line(int element) {
    if (options.opt_german)
        printf("Der Fehler trat beim %d. Element auf\n", element);
    else
        printf("The error occured at the %d. element\n", element);
}

static int ld_format_error(FILE *f, int element) {
    print_msg("\nFEHLER - Falsches Format oder Lesefehler in Zustandsuebergangsfunktions-Datei\n",
              "\nERROR - wrong format or read error in state-transition function file\n");
    ld_element_line(element);
    fclose(f);
    return 0;
}

static int ld_insert_error(FILE *f, int element) {
    print_msg("\nFEHLER - Kann neues Listenelement nicht einfuegen : Speicherproblem\n",
              "\nERROR - can not insert new list element : memory problem\n");
    ld_element_line(element);
    fclose(f);
    return 0;
}

int load_function(const char *path) {
    print_msg("Lade Zustandsuebergangsfunktion", "Loading state-transition function");
    FILE *f = fopen(path, "rt");
    if (!f) {
        print_msg("\nFEHLER - Kann Zustandsuebergangsfunktions-Datei nicht oeffnen\n",
                  "\nERROR - can not open state-transition function\n");
        return 0;
    }
    unsigned char chunk[SCAN_CHUNK];
    Scanner s;
    scan_open_stream(&s, f, chunk, &current);
    for (;;) {
        int event = scan_next(&s);
        if (event == SCAN_END) break;
        if (event == SCAN_ERROR) return ld_format_error(f, s.element);
        if (event == SCAN_ELEMENT && !rule_insert(current)) return ld_insert_error(f, s.element);
    }
    fclose(f);
    puts("...OK");
    return 1;
}
