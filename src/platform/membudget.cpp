// The memory budget: fixed at start from what the system has, lowered as
// the tape grows where others have taken memory since, and charged by every
// allocation of the tape and the rules.
#include "platform/membudget.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

size_t mem_budget = SIZE_MAX;
size_t mem_budget_start = SIZE_MAX;
long mem_fail_cell_at = 0;
long mem_fail_rule_at = 0;
int mem_fail_persist = 0;
int mem_fail_index = 0;

// Left of the memory the system has for everybody else: an eighth of it, at
// least this much where there is room for it.
static const size_t MEM_MARGIN_MIN = 64u << 20;

// Left of the room under a limit of our own process for what is not charged
// to the budget (stdio buffers, the FILE of the tape copy, the stack, the
// heap's top pad).
static const size_t MEM_LIMIT_MARGIN_MIN = 4u << 20;

static const size_t MEM_PAGE = 4096;
static const size_t MEM_MMAP_THRESHOLD = 128u << 10; // malloc's first threshold

// The number after "name" and the separator sep on a line of a file, or 0.
static size_t mem_file_field(const char *path, const char *name, char sep) {
    FILE *f = fopen(path, "r");
    if (!f) return 0;
    char line[256];
    size_t len = strlen(name);
    unsigned long long v = 0;
    while (fgets(line, sizeof line, f))
        if (strncmp(line, name, len) == 0 && line[len] == sep) {
            sscanf(line + len + 1, "%llu", &v);
            break;
        }
    fclose(f);
    return (size_t)v;
}

// MemAvailable of /proc/meminfo in bytes, or 0 if it cannot be read.
static size_t mem_available(void) {
    size_t kb = mem_file_field("/proc/meminfo", "MemAvailable", ':');
    if (kb) return kb * 1024;
    long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? (size_t)pages * (size_t)size : 0;
}

// One number from a file; "max" (no limit) and unreadable files give SIZE_MAX.
static size_t mem_read_number(const char *dir, const char *name) {
    char path[1200];
    snprintf(path, sizeof path, "%s%s", dir, name);
    FILE *f = fopen(path, "r");
    if (!f) return SIZE_MAX;
    unsigned long long v = 0;
    int got = fscanf(f, "%llu", &v);
    fclose(f);
    return got == 1 && v < (1ull << 62) ? (size_t)v : SIZE_MAX;
}

// A field of a memory.stat file in bytes, or 0.
static size_t mem_stat_field(const char *dir, const char *name) {
    char path[1200];
    snprintf(path, sizeof path, "%s/memory.stat", dir);
    return mem_file_field(path, name, ' ');
}

// Room left under the memory limits of our control group and of each group
// above it (cgroup v1 when it has the memory controller, else v2), or
// SIZE_MAX without a limit. In a container this is what the machine really
// has: MemAvailable shows the host's memory. As in MemAvailable, the page
// cache counts as room (the kernel drops it when it must), shared memory
// does not.
static size_t mem_cgroup_room(void) {
    FILE *f = fopen("/proc/self/cgroup", "r");
    if (!f) return SIZE_MAX;
    char v1[1024] = "", v2[1024] = "", line[1024];
    while (fgets(line, sizeof line, f)) {
        line[strcspn(line, "\n")] = 0;
        char *a = strchr(line, ':'), *b = a ? strchr(a + 1, ':') : nullptr;
        if (!b) continue;
        *b = 0;
        int memory = 0;
        for (char *c = strtok(a + 1, ","); c; c = strtok(nullptr, ","))
            memory = memory || strcmp(c, "memory") == 0;
        if (b == a + 1)
            snprintf(v2, sizeof v2, "%s", b + 1);
        else if (memory)
            snprintf(v1, sizeof v1, "%s", b + 1);
    }
    fclose(f);
    int use_v1 = v1[0] != 0;
    const char *max_file = use_v1 ? "/memory.limit_in_bytes" : "/memory.max";
    const char *used_file = use_v1 ? "/memory.usage_in_bytes" : "/memory.current";
    char dir[1100];
    snprintf(dir, sizeof dir, "%s%s", use_v1 ? "/sys/fs/cgroup/memory" : "/sys/fs/cgroup",
             use_v1 ? v1 : v2);
    size_t root_len = strlen(use_v1 ? "/sys/fs/cgroup/memory" : "/sys/fs/cgroup");
    size_t room = SIZE_MAX;
    for (;;) { // from our group up to the root
        size_t len = strlen(dir);
        if (len > root_len && dir[len - 1] == '/') dir[--len] = 0;
        size_t max = mem_read_number(dir, max_file);
        if (max != SIZE_MAX) {
            size_t used = mem_read_number(dir, used_file);
            if (used == SIZE_MAX) used = 0;
            size_t cache = mem_stat_field(dir, use_v1 ? "total_cache" : "file");
            size_t shmem = mem_stat_field(dir, use_v1 ? "total_shmem" : "shmem");
            size_t dropped = cache > shmem ? cache - shmem : 0;
            used = used > dropped ? used - dropped : 0;
            size_t left = max > used ? max - used : 0;
            if (left < room) room = left;
        }
        char *slash = strrchr(dir, '/');
        if (len <= root_len || !slash || (size_t)(slash - dir) < root_len) break;
        *slash = 0;
    }
    return room;
}

// A field of /proc/self/status (VmSize, VmData) in bytes, or 0.
static size_t mem_status_field(const char *name) {
    return mem_file_field("/proc/self/status", name, ':') * 1024;
}

// Room left under a resource limit, given what the process already uses.
static size_t mem_limit_room(int resource, const char *used_field) {
    struct rlimit rl;
    if (getrlimit(resource, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
    size_t used = mem_status_field(used_field);
    return rl.rlim_cur > used ? (size_t)rl.rlim_cur - used : 0;
}

// What is left of an amount after a margin of an eighth, at least min. On a
// small system the least margin would take everything: there it is half of
// the amount, so that a run that fits in memory still runs.
static size_t mem_less_margin(size_t bytes, size_t min) {
    if (bytes == SIZE_MAX) return SIZE_MAX;
    size_t margin = bytes / 8;
    if (margin < min) margin = min < bytes / 2 ? min : bytes / 2;
    return bytes - margin;
}

static size_t mem_min(size_t a, size_t b) { return a < b ? a : b; }

// What the program may still take now, from what the system has left.
static size_t mem_room_now(void) {
    size_t avail = mem_available();
    size_t budget = avail ? mem_less_margin(avail, MEM_MARGIN_MIN) : SIZE_MAX;
    budget = mem_min(budget, mem_less_margin(mem_cgroup_room(), MEM_MARGIN_MIN));
    // An allocation beyond these limits fails, it does not kill: a small
    // margin is enough.
    budget =
        mem_min(budget, mem_less_margin(mem_limit_room(RLIMIT_AS, "VmSize"), MEM_LIMIT_MARGIN_MIN));
    budget = mem_min(budget,
                     mem_less_margin(mem_limit_room(RLIMIT_DATA, "VmData"), MEM_LIMIT_MARGIN_MIN));
    return budget;
}

void mem_budget_init(void) { mem_budget = mem_budget_start = mem_room_now(); }

void mem_budget_recheck(void) {
    if (mem_budget == SIZE_MAX) return;
    size_t room = mem_room_now();
    if (room >= mem_budget) return;
    // What is given back later still restores the budget, lowered by as much.
    size_t lower = mem_budget - room;
    mem_budget = room;
    mem_budget_start = mem_budget_start > lower ? mem_budget_start - lower : 0;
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

// What a block of this size really takes: malloc's chunk (the size and a
// header, in steps of 16 bytes), and for a block that malloc maps on its own
// that chunk and one more header in whole pages.
static size_t mem_cost(size_t bytes) {
    size_t chunk = (bytes + 8 + 15) & ~(size_t)15;
    if (chunk < 32) chunk = 32;
    if (bytes >= MEM_MMAP_THRESHOLD) return (chunk + 8 + MEM_PAGE - 1) & ~(MEM_PAGE - 1);
    return chunk;
}

void *mem_alloc(size_t bytes) {
    size_t cost = mem_cost(bytes);
    if (!mem_take(cost)) return nullptr;
    void *p = malloc(bytes);
    if (!p) mem_give(cost);
    return p;
}

void mem_free(void *p, size_t bytes) {
    if (!p) return;
    free(p);
    mem_give(mem_cost(bytes));
}
