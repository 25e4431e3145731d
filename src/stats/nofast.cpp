// dorvex-stats without the accelerated engine (GMP was not found): --fast
// is an unknown option.
#include "stats/stats.h"

const int stats_has_fast = 0;
int stats_fast_seam = 0;

void stats_run_fast(StatsResult *r) { r->end = stats_run(&r->st); }

int stats_copy_fast(void) { return 1; }

void stats_fast_release(void) {}
