// The memory budget. Linux overcommits memory, so a failed malloc is rare and
// the kernel kills the process instead; we fix a budget at start from what the
// system really has and let allocations fail once it is spent, so that the
// program's own out-of-memory paths are taken.
#ifndef DORVEX_MEMBUDGET_H
#define DORVEX_MEMBUDGET_H

#include <cstddef>

// Bytes that may still be taken; unlimited until mem_budget_init runs.
extern size_t mem_budget;

// The budget as mem_budget_init fixed it: once everything is given back,
// mem_budget is this again.
extern size_t mem_budget_start;

// Fix the budget from the memory available now (in the machine and in its
// memory control group) and the address-space and data limits.
void mem_budget_init(void);

// Look again at what the system has left, as a run grows: where others
// have taken memory meanwhile, the budget is lowered to what is there now,
// so that the run ends out of memory before the kernel kills it. Never
// raises it.
void mem_budget_recheck(void);

// Take or give back bytes of the budget. mem_take returns 1, or 0 if spent.
int mem_take(size_t bytes);
void mem_give(size_t bytes);

// malloc and free charged to the budget, with what malloc itself adds to
// the block (its header, rounding, whole pages for large blocks).
void *mem_alloc(size_t bytes);
void mem_free(void *p, size_t bytes);

// Test seams, never set by the program itself: when a counter is n > 0, the
// n-th following tape cell (or rule) allocation fails, once; or, with
// mem_fail_persist set, that one and every one after it.
extern long mem_fail_cell_at;
extern long mem_fail_rule_at;
extern int mem_fail_persist;
// ... and when set, the run's index of the rules is never had.
extern int mem_fail_index;

#endif
