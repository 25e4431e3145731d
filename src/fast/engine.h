// The engine's records: a machine on a tape of runs of blocks, its cache of
// what a block does, its proven rules; shared by engine.cpp (the concrete
// run), prove.cpp (the proofs of rules) and fast.cpp (the driver).
#ifndef DORVEX_FAST_ENGINE_H
#define DORVEX_FAST_ENGINE_H

#include <cstdint>
#include <gmpxx.h>
#include <string>
#include <unordered_map>
#include <vector>

#include "fast/poly.h"

// Cells beside the 256 symbols: never visited beyond the blank ends of the
// tape (read as the blank), and beyond the ends of a linear bounded tape.
enum { CELL_VIRGIN = 256, CELL_WALL = 257 };
enum { FAST_MAX_BLOCK = 8, FAST_PROVE_SHARE = 1, FAST_PROVE_CREDIT = 1000 };
enum { FAST_SHAPE_RUNS = 120 }; // shapes are remembered of tapes of at most so many runs

struct FastBlock {
    uint16_t c[FAST_MAX_BLOCK];
};

struct FastRunOf {
    uint32_t sym; // a block
    mpz_class n;
};

// What a block does with the head that enters it.
enum { TR_EXIT, TR_END, TR_CYCLE };

struct FastTrans {
    int kind;
    uint32_t sym;      // the block afterwards
    int32_t state;     // TR_EXIT: the state on leaving
    int dir;           // TR_EXIT: 1 out at the right, 0 at the left
    int code;          // the RunEnd the run comes to (END_NONE: it goes on)
    int j;             // TR_END: the head's cell in the block
    int32_t end_state; // TR_END: the state the report gives
    uint64_t steps;    // base steps; TR_CYCLE: the steps until the repeat was seen
    uint64_t period;   // TR_CYCLE
};

// A proven rule on the runs nearest the head: position i of a side is the
// i-th run from the head. Each count is a constant or one variable.
struct FastRule {
    int depth[2];
    std::vector<int> var[2];        // the variable, or -1
    std::vector<mpz_class> cval[2]; // the constant
    std::vector<Poly> out[2];       // the counts after one application
    int nvars;
    std::vector<mpz_class> min;   // the least value of each variable
    Poly steps;                   // base steps of one application
    int diff;                     // every count changes by a constant
    std::vector<mpz_class> delta; // per variable, when diff
    size_t bytes;                 // what the rule takes, about
};

struct FastHist {
    std::vector<mpz_class> n[2];
    uint64_t action;
    mpz_class pos, steps;
};

// A shape whose proofs failed: tried again after twice as many returns each time.
struct FastFailed {
    uint32_t fails;
    uint64_t wait;
};

struct FastMachine {
    int k, linear;
    int limited; // the run has a step limit: no runaway ending
    std::vector<FastBlock> blocks;
    std::unordered_map<uint64_t, uint32_t> block_ids; // by the cells' mix, 9 bits a cell
    uint64_t last_key[2];                             // the block asked for last, and its id
    uint32_t last_id;
    int has_last;
    uint32_t virgin_sym, wall_sym;
    std::unordered_map<uint64_t, FastTrans> trans;
    // the machine: the head between the runs of side 0 (left) and side 1,
    // facing side dir; pos is the cell right of the head
    int32_t state;
    int dir;
    std::vector<FastRunOf> side[2];
    mpz_class pos, steps;
    // after the end: the head inside block cur, whose first cell is cpos
    int end, inside, spin;
    uint64_t period; // with inside and no end: the round the head goes for ever
    FastBlock cur;
    mpz_class cpos;
    int j;
    int32_t end_state;
    int32_t runaway_state;
    char runaway_move;
    mpz_class runaway_step;
    // counts for the report
    uint64_t macro_steps, chain_steps, rules_proved, actions;
    mpz_class rule_applications;
    // rules, by the shape of the runs they read
    std::vector<FastRule> rules;
    std::unordered_map<std::string, std::vector<int>> rule_at;
    std::vector<std::pair<int, int>> depths;
    std::unordered_map<std::string, FastHist> hist;
    std::unordered_map<std::string, FastFailed> failed;
    mpz_class cycle; // steps of the round the whole machine goes for ever, or 0
    int use_rules;
    // Proofs may take FAST_PROVE_SHARE actions of their own for each action
    // of the run, and save up to FAST_PROVE_CREDIT: a machine whose rounds
    // never prove spends most of its time running.
    int64_t prove_credit;
    // The memory budget: what the machine has taken of it, and the action
    // at which it is measured again.
    size_t charged;
    uint64_t charge_at;
    ~FastMachine();
};

// The virgin end's count in blocks: beyond any tape that memory could hold.
extern const mpz_class FAST_VIRGIN_COUNT;

// 0 where the runs do not fit in the memory budget (fast_charge).
int fast_machine_init(FastMachine *m, int k, int linear, const std::vector<uint16_t> &cells,
                      size_t head, const mpz_class &head_pos, int32_t state,
                      const mpz_class &steps);
uint32_t fast_block_id(FastMachine *m, const FastBlock &b);
const FastTrans &fast_trans(FastMachine *m, int32_t state, int dir, uint32_t sym);
void fast_push(FastMachine *m, int s, uint32_t sym, const mpz_class &n);

// One action: a rule, a chain step or a block step. END_NONE while it goes on.
int fast_act(FastMachine *m, const mpz_class *limit);

// Stop on a block boundary: the head goes into the block it faces.
void fast_stop(FastMachine *m, int end, int32_t state);

// The signature: the state, the direction, each run's block and whether
// its count is 1. With depths, only that many runs on each side.
std::string fast_sig(const FastMachine *m);

// Try to prove a rule from an earlier time with the same signature.
int fast_prove(FastMachine *m, const FastHist &h, const std::string &sig, uint64_t span);

// From state on a never visited cell, the blank's rules move the head on
// the same way (L or R) through a round of states: it runs off for ever.
int fast_blank_cycle(int32_t state, char move);

// Take from the memory budget (or give back) what the machine holds now,
// with room for the arithmetic: 0 where the budget is spent.
int fast_charge(FastMachine *m);

// The real cells of a block (neither virgin nor wall) and its non-blank ones.
int fast_real(const FastMachine *m, uint32_t sym);
int fast_non_blank(const FastMachine *m, uint32_t sym);

// sum_{t<m} T(t) for T given by its coefficients c[p] of t^p.
mpz_class fast_sum(const std::vector<mpq_class> &c, const mpz_class &m);

#endif
