// The tape of runs: built from the cells the loop hands over, grown and
// shrunk at the head, and charged to the memory budget.
#include "fast/engine.h"
#include "machine/machine.h"
#include "platform/membudget.h"

const mpz_class FAST_VIRGIN_COUNT = mpz_class(1) << 1024;

int fast_real(const FastMachine *m, uint32_t sym) {
    int n = 0;
    for (int i = 0; i < m->k; i++) n += m->blocks[sym].c[i] < CELL_VIRGIN;
    return n;
}

int fast_non_blank(const FastMachine *m, uint32_t sym) {
    int n = 0;
    for (int i = 0; i < m->k; i++) {
        uint16_t c = m->blocks[sym].c[i];
        n += c < CELL_VIRGIN && c != (unsigned char)BLANK_SYMBOL;
    }
    return n;
}

void fast_push(FastMachine *m, int s, uint32_t sym, const mpz_class &n) {
    fast_push_run(&m->side[s], sym, n);
}

uint32_t fast_take(FastMachine *m, int s) {
    FastRunOf &top = m->side[s].back();
    uint32_t sym = top.sym;
    if (top.n == 1)
        m->side[s].pop_back();
    else
        top.n -= 1;
    return sym;
}

static FastBlock fast_fill(uint16_t c) {
    FastBlock b;
    for (int i = 0; i < FAST_MAX_BLOCK; i++) b.c[i] = c;
    return b;
}

// --- memory ---

FastMachine::~FastMachine() { mem_give(charged); }

static size_t fast_mpz_bytes(const mpz_class &n) {
    return sizeof(mp_limb_t) * (size_t)n.get_mpz_t()->_mp_alloc + 32;
}

// What the machine's records take, about: its runs and numbers counted
// one by one, the tables by their entries.
static size_t fast_bytes(const FastMachine *m) {
    size_t b = sizeof *m + fast_mpz_bytes(m->steps) + fast_mpz_bytes(m->pos);
    for (int s = 0; s < 2; s++) {
        b += m->side[s].capacity() * sizeof(FastRunOf);
        for (const FastRunOf &r : m->side[s]) b += fast_mpz_bytes(r.n);
    }
    b += m->blocks.capacity() * sizeof(FastBlock) + m->block_ids.size() * 48;
    b += m->trans.size() * (sizeof(FastTrans) + 48);
    for (const FastRule &r : m->rules) b += r.bytes;
    b += (m->rule_at.size() + m->failed.size()) * 128;
    // the shapes remembered: each of a tape of at most FAST_SHAPE_RUNS runs
    b += m->hist.size() * (256 + FAST_SHAPE_RUNS * 56);
    return b;
}

static int fast_take_to(FastMachine *m, size_t want) {
    want += want / 4;
    if (want > m->charged) {
        if (!mem_take(want - m->charged)) return 0;
    } else {
        mem_give(m->charged - want);
    }
    m->charged = want;
    return 1;
}

// While the runs are built: by their number alone, with room for the
// vectors' growth (the old and the new array at once).
static int fast_charge_runs(FastMachine *m) {
    size_t want = 0;
    for (int s = 0; s < 2; s++)
        want += m->side[s].capacity() * sizeof(FastRunOf) * 2 + m->side[s].size() * 40;
    return fast_take_to(m, want);
}

int fast_charge(FastMachine *m) {
    size_t runs = m->side[0].size() + m->side[1].size();
    m->charge_at = m->actions + 64 + runs / 8; // the count costs what so many actions do
    return fast_take_to(m, fast_bytes(m));
}

// --- the tape from the loop's cells ---

// cells[head] is under the head; the head faces right, on the block's first cell.
int fast_machine_init(FastMachine *m, int k, int linear, const std::vector<uint16_t> &cells,
                      size_t head, const mpz_class &head_pos, int32_t state,
                      const mpz_class &steps) {
    m->k = k;
    m->linear = linear;
    uint16_t pad = linear ? CELL_WALL : CELL_VIRGIN;
    m->virgin_sym = fast_block_id(m, fast_fill(CELL_VIRGIN));
    m->wall_sym = fast_block_id(m, fast_fill(CELL_WALL));
    uint32_t end = linear ? m->wall_sym : m->virgin_sym;
    mpz_class far = linear ? mpz_class(1) : FAST_VIRGIN_COUNT;
    // right side: blocks from the far end in
    fast_push(m, 1, end, far);
    size_t nright = (cells.size() - head + (size_t)k - 1) / (size_t)k;
    for (size_t b = nright; b-- > 0;) {
        FastBlock x = fast_fill(pad);
        for (int i = 0; i < k; i++) {
            size_t at = head + b * (size_t)k + (size_t)i;
            if (at < cells.size()) x.c[i] = cells[at];
        }
        fast_push(m, 1, fast_block_id(m, x), 1);
        if ((b & 4095) == 0 && !fast_charge_runs(m)) return 0;
    }
    fast_push(m, 0, end, far);
    size_t nleft = (head + (size_t)k - 1) / (size_t)k;
    for (size_t b = nleft; b-- > 0;) { // block b ends b*k cells left of the head
        FastBlock x = fast_fill(pad);
        for (int i = 0; i < k; i++) {
            size_t back = b * (size_t)k + (size_t)(k - i); // cells left of the head
            if (back <= head) x.c[i] = cells[head - back];
        }
        fast_push(m, 0, fast_block_id(m, x), 1);
        if ((b & 4095) == 0 && !fast_charge_runs(m)) return 0;
    }
    m->state = state;
    m->dir = 1;
    m->pos = head_pos;
    m->steps = steps;
    m->phase = PHASE_RUN;
    m->end = END_NONE;
    m->use_rules = 1;
    m->prove_credit = FAST_PROVE_CREDIT;
    return fast_charge(m);
}
