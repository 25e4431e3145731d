// The entry of dorvex-stats.
#include "stats/stats.h"

int main(int argc, char **argv) { return stats_main(argc, argv); }
