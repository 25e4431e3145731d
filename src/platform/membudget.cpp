#include "membudget.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

size_t mem_budget = SIZE_MAX;
long mem_fail_cell_at = 0;
long mem_fail_rule_at = 0;

// Left for the C library, stdio buffers and the kernel's own bookkeeping.
static const size_t MEM_MARGIN_MIN = 64u << 20;

// MemAvailable of /proc/meminfo in bytes, or 0 if it cannot be read.
static size_t mem_available(void) {
    FILE *f = fopen("/proc/meminfo", "r");
    if (!f) return 0;
    char line[256];
    unsigned long long kb = 0;
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "MemAvailable: %llu kB", &kb) == 1) break;
    fclose(f);
    if (kb) return (size_t)(kb * 1024);
    long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? (size_t)pages * (size_t)size : 0;
}

// Address space already mapped by the process, in bytes.
static size_t mem_mapped(void) {
    FILE *f = fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long long pages = 0;
    if (fscanf(f, "%llu", &pages) != 1) pages = 0;
    fclose(f);
    return (size_t)(pages * (unsigned long long)sysconf(_SC_PAGESIZE));
}

// What is left of an amount after the margin (an eighth, at least MEM_MARGIN_MIN).
static size_t mem_less_margin(size_t bytes) {
    size_t margin = bytes / 8 > MEM_MARGIN_MIN ? bytes / 8 : MEM_MARGIN_MIN;
    return bytes > margin ? bytes - margin : 0;
}

void mem_budget_init(void) {
    size_t avail = mem_available();
    size_t budget = avail ? mem_less_margin(avail) : SIZE_MAX;
    struct rlimit rl;
    if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) {
        size_t used = mem_mapped();
        size_t room = rl.rlim_cur > used ? (size_t)rl.rlim_cur - used : 0;
        size_t as_budget = mem_less_margin(room);
        if (as_budget < budget) budget = as_budget;
    }
    mem_budget = budget;
}

int mem_take(size_t bytes) {
    if (mem_budget == SIZE_MAX) return 1;
    if (bytes > mem_budget) return 0;
    mem_budget -= bytes;
    return 1;
}

void mem_give(size_t bytes) {
    if (mem_budget != SIZE_MAX) mem_budget += bytes;
}

void *mem_alloc(size_t bytes) {
    if (!mem_take(bytes)) return nullptr;
    void *p = malloc(bytes);
    if (!p) mem_give(bytes);
    return p;
}

void mem_free(void *p, size_t bytes) {
    if (!p) return;
    free(p);
    mem_give(bytes);
}
