// The busy beaver champions of examples/batch/champions.txt with the figures
// its comments give: one list for every test that runs them.
#ifndef DORVEX_TEST_CHAMPIONS_H
#define DORVEX_TEST_CHAMPIONS_H

#include <string>
#include <vector>

struct Champion {
    std::string text;      // the one-line text form
    std::string steps;     // to the halt, the halting step counted
    std::string non_blank; // cells left
};

// In the file's order; a machine line must follow a comment line that ends
// in "N steps, M ones" (or "M non-blank"), digits grouped by commas, and
// carry the same figures, "N M", as its tag after the machine.
const std::vector<Champion> &champions(void);

#endif
