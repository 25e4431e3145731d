// The concrete run of the engine: blocks simulated cell by cell once and
// cached, runs of equal blocks crossed in one chain step, proven rules
// applied as often as the counts allow, and every base step counted.
#include <cstring>

#include "fast/engine.h"
#include "fast/fast.h"
#include "machine/machine.h"
#include "machine/index.h"
#include "platform/membudget.h"
#include "rules/rules.h"

const mpz_class FAST_VIRGIN_COUNT = mpz_class(1) << 1024;

uint32_t fast_block_id(FastMachine *m, const FastBlock &b) {
    uint64_t key[2] = {0, 0}; // a cell is at most CELL_WALL: 9 bits
    for (int i = 0; i < m->k; i++) key[i / 7] |= (uint64_t)b.c[i] << (9 * (i % 7));
    if (m->has_last && key[0] == m->last_key[0] && key[1] == m->last_key[1]) return m->last_id;
    uint64_t h = key[0] ^ (key[1] * 0x9e3779b97f4a7c15ull);
    std::unordered_map<uint64_t, uint32_t> &ids = m->block_ids; // one a mix: exact up to 7 cells
    uint32_t id;
    auto it = ids.find(h);
    if (it != ids.end() &&
        memcmp(m->blocks[it->second].c, b.c, sizeof(uint16_t) * (size_t)m->k) == 0) {
        id = it->second;
    } else if (it != ids.end()) { // another block of 8 cells with the same mix: by its cells
        id = (uint32_t)m->blocks.size();
        for (uint32_t x = 0; x < (uint32_t)m->blocks.size(); x++)
            if (memcmp(m->blocks[x].c, b.c, sizeof(uint16_t) * (size_t)m->k) == 0) id = x;
        if (id == (uint32_t)m->blocks.size()) m->blocks.push_back(b);
    } else {
        id = (uint32_t)m->blocks.size();
        m->blocks.push_back(b);
        ids[h] = id;
    }
    m->has_last = 1;
    m->last_key[0] = key[0];
    m->last_key[1] = key[1];
    m->last_id = id;
    return id;
}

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
    std::vector<FastRunOf> &v = m->side[s];
    if (!v.empty() && v.back().sym == sym)
        v.back().n += n;
    else
        v.push_back(FastRunOf{sym, n});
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
    m->end = END_NONE;
    m->use_rules = 1;
    m->prove_credit = FAST_PROVE_CREDIT;
    return fast_charge(m);
}

// --- one block, cell by cell ---

struct FastCell {
    FastBlock b;
    int j;
    int32_t q;
};

static const Transition *fast_rule(int32_t state, uint16_t c) {
    static std::unordered_map<uint64_t, const Transition *> seen;
    static long seen_count = -1;
    if (seen_count != rule_count) { // a new rule list
        seen.clear();
        seen_count = rule_count;
    }
    unsigned char sym = (unsigned char)(c == CELL_VIRGIN ? BLANK_SYMBOL : c); // read as the blank
    uint64_t key = (uint64_t)(uint32_t)state << 8 | sym;
    auto it = seen.find(key);
    if (it != seen.end()) return it->second;
    const Transition *r = rule_find(state, (char)sym);
    seen[key] = r;
    return r;
}

static int fast_code_end(int32_t code) {
    return code == STATE_FINAL        ? END_FINAL
           : code == STATE_TAPE_LIMIT ? END_TAPE_LIMIT
                                      : END_OUT_OF_MEMORY;
}

static int fast_same(const FastCell &a, const FastCell &b, int k) {
    return a.q == b.q && a.j == b.j && memcmp(a.b.c, b.b.c, sizeof(uint16_t) * (size_t)k) == 0;
}

// The head has come onto a never visited cell moving move in state q: it
// runs off over the blank end for ever if the blank's rule moves it on the
// same way in the same state (a run without a limit only).
static int fast_runs_off(const FastMachine *m, const FastCell *x, char move) {
    if (m->limited || x->b.c[x->j] != CELL_VIRGIN) return 0;
    return fast_blank_cycle(x->q, move);
}

int fast_blank_cycle(int32_t state, char move) {
    if (move != 'L' && move != 'R') return 0;
    std::vector<int32_t> seen;
    for (int32_t q = state; seen.size() < 4096;) {
        for (int32_t p : seen)
            if (p == q) return 1;
        seen.push_back(q);
        const Transition *r = fast_rule(q, CELL_VIRGIN);
        if (!r || r->move != move || rule_is_termination(r->next_state)) return 0;
        q = r->next_state;
    }
    return 0;
}

static void fast_runaway_end(FastTrans *t, const FastCell *x, char move) {
    t->kind = TR_END;
    t->code = END_RUNAWAY;
    t->end_state = x->q;
    t->dir = move == 'R';
}

// Steps inside the block until the head leaves it, the run ends, or cap
// steps (cap 0: no cap, with a watch for a repeat).
static FastTrans fast_sim(FastMachine *m, FastCell *x, uint64_t cap) {
    FastTrans t = {};
    FastCell saved = *x;
    uint64_t power = 1, lam = 0;
    for (;;) {
        if (cap && t.steps == cap) {
            t.kind = TR_END;
            t.code = END_STEP_LIMIT;
            t.end_state = x->q;
            break;
        }
        uint16_t c = x->b.c[x->j];
        const Transition *r = fast_rule(x->q, c);
        if (!r || r->next_state == STATE_EMPTY_SET) {
            t.kind = TR_END;
            t.code = END_EMPTY_SET;
            t.end_state = x->q;
            break;
        }
        x->b.c[x->j] = (unsigned char)r->write_symbol;
        t.steps++;
        int32_t next = r->next_state;
        int code = rule_is_termination(next) ? fast_code_end(next) : END_NONE;
        int from = x->j;
        if (r->move == 'R')
            x->j++;
        else if (r->move == 'L')
            x->j--;
        if (x->j < 0 || x->j >= m->k) {
            t.kind = TR_EXIT;
            t.dir = x->j >= m->k;
            t.state = next;
            t.code = code;
            x->q = next;
            break;
        }
        if (x->b.c[x->j] == CELL_WALL) {
            if (r->move == 'L') x->j = from; // the head stays on the leftmost cell
            t.kind = TR_END;
            t.code = END_TAPE_LIMIT;
            t.end_state = STATE_TAPE_LIMIT;
            break;
        }
        x->q = next;
        if (code) {
            t.kind = TR_END;
            t.code = code;
            t.end_state = next;
            break;
        }
        if (cap) continue;
        if (fast_runs_off(m, x, r->move)) {
            fast_runaway_end(&t, x, r->move);
            break;
        }
        lam++;
        if (fast_same(*x, saved, m->k)) {
            t.kind = TR_CYCLE;
            t.period = lam;
            break;
        }
        if (lam == power) {
            saved = *x;
            power *= 2;
            lam = 0;
        }
    }
    t.j = x->j;
    t.sym = fast_block_id(m, x->b);
    return t;
}

const FastTrans &fast_trans(FastMachine *m, int32_t state, int dir, uint32_t sym) {
    uint64_t key = (uint64_t)sym << 33 | (uint64_t)dir << 32 | (uint32_t)state;
    auto it = m->trans.find(key);
    if (it != m->trans.end()) return it->second;
    FastCell x = {m->blocks[sym], dir ? 0 : m->k - 1, state};
    FastTrans t = {};
    if (fast_runs_off(m, &x, dir ? 'R' : 'L')) { // entered on the blank end
        fast_runaway_end(&t, &x, dir ? 'R' : 'L');
        t.j = x.j;
        t.sym = sym;
    } else {
        t = fast_sim(m, &x, 0);
    }
    return m->trans[key] = t;
}

// --- stopping ---

// Take one block off the top of side s.
static uint32_t fast_take(FastMachine *m, int s) {
    FastRunOf &top = m->side[s].back();
    uint32_t sym = top.sym;
    if (top.n == 1)
        m->side[s].pop_back();
    else
        top.n -= 1;
    return sym;
}

void fast_stop(FastMachine *m, int end, int32_t state) {
    m->end = end;
    m->end_state = state;
    if (m->inside) return;
    m->inside = 1;
    uint32_t sym = fast_take(m, m->dir);
    m->cur = m->blocks[sym];
    m->j = m->dir ? 0 : m->k - 1;
    m->cpos = m->dir ? m->pos : m->pos - m->k;
}

// The head goes into the block it faces for n < the block's own steps; the
// steps counted are counted (more than n where a repeat is skipped).
static int fast_partial(FastMachine *m, uint64_t n, const mpz_class &counted) {
    if (n == 0) {
        fast_stop(m, END_STEP_LIMIT, m->state);
        return END_STEP_LIMIT;
    }
    uint32_t sym = fast_take(m, m->dir);
    FastCell x = {m->blocks[sym], m->dir ? 0 : m->k - 1, m->state};
    m->cpos = m->dir ? m->pos : m->pos - m->k;
    fast_sim(m, &x, n);
    m->steps += counted;
    m->inside = 1;
    m->cur = x.b;
    m->j = x.j;
    m->state = x.q;
    m->end = END_STEP_LIMIT;
    m->end_state = x.q;
    return END_STEP_LIMIT;
}

static int fast_partial(FastMachine *m, uint64_t n) {
    return fast_partial(m, n, mpz_class((unsigned long)n));
}

// The head has moved onto a wall: a linear bounded machine left its tape.
static int fast_wall(FastMachine *m) {
    m->inside = 1;
    m->end = END_TAPE_LIMIT;
    m->end_state = STATE_TAPE_LIMIT;
    m->j = 0;
    m->cpos = m->pos;
    if (m->dir) { // past the right end, on no cell
        m->cur = m->blocks[m->wall_sym];
    } else { // the head stays on the leftmost cell
        m->cur = m->blocks[fast_take(m, 1)];
    }
    return END_TAPE_LIMIT;
}

// --- rules ---

static std::string fast_key(const FastMachine *m, int dl, int dr) {
    std::string s;
    s.append((const char *)&m->state, 4);
    s += (char)m->dir;
    int d[2] = {dl, dr};
    for (int k = 0; k < 2; k++) {
        s.append((const char *)&d[k], 4);
        const std::vector<FastRunOf> &v = m->side[k];
        for (int i = 0; i < d[k]; i++) {
            const FastRunOf &r = v[v.size() - 1 - (size_t)i];
            s.append((const char *)&r.sym, 4);
            s += (char)(r.n == 1);
        }
    }
    return s;
}

std::string fast_sig(const FastMachine *m) {
    return fast_key(m, (int)m->side[0].size(), (int)m->side[1].size());
}

mpz_class fast_sum(const std::vector<mpq_class> &c, const mpz_class &m) {
    mpq_class r = 0;
    std::vector<mpz_class> at = {m};
    for (size_t p = 0; p < c.size(); p++) {
        if (c[p] == 0) continue;
        mpq_class v;
        poly_eval(poly_power_sum((int)p, 0), at, &v);
        r += c[p] * v;
    }
    return r.get_num() / r.get_den();
}

// The rule's variables as they stand; 0 when the rule does not apply.
static int fast_rule_values(const FastMachine *m, const FastRule &r, std::vector<mpz_class> *vals) {
    vals->assign((size_t)r.nvars, 0);
    for (int s = 0; s < 2; s++)
        for (int i = 0; i < r.depth[s]; i++) {
            const mpz_class &n = m->side[s][m->side[s].size() - 1 - (size_t)i].n;
            int v = r.var[s][(size_t)i];
            if (v < 0) {
                if (n != r.cval[s][(size_t)i]) return 0;
            } else {
                if (n < r.min[(size_t)v]) return 0;
                (*vals)[(size_t)v] = n;
            }
        }
    return 1;
}

enum { POLY_J = POLY_VARS - 1 };

// The steps of m applications, as coefficients by powers of the application's number.
static std::vector<mpq_class> fast_rule_series(const FastRule &r,
                                               const std::vector<mpz_class> &vals) {
    std::vector<Poly> subs((size_t)r.nvars);
    for (int v = 0; v < r.nvars; v++) {
        subs[(size_t)v] = poly_const(vals[(size_t)v]);
        Poly j = poly_var(POLY_J);
        poly_add_scaled(&subs[(size_t)v], j, mpq_class(r.delta[(size_t)v]));
    }
    std::vector<Poly> by = poly_by_powers(poly_compose(r.steps, subs), POLY_J);
    std::vector<mpq_class> c(by.size());
    for (size_t p = 0; p < by.size(); p++) c[p] = poly_const_of(by[p]);
    return c;
}

static void fast_set_counts(FastMachine *m, int s, int i, const mpz_class &n) {
    FastRunOf &run = m->side[s][m->side[s].size() - 1 - (size_t)i];
    if (s == 0) m->pos += (n - run.n) * m->k;
    run.n = n;
}

// Apply the rule at its key as often as it holds (and the limit allows): 1
// if it was applied.
static int fast_apply(FastMachine *m, const FastRule &r, const mpz_class *limit) {
    std::vector<mpz_class> vals;
    if (!fast_rule_values(m, r, &vals)) return 0;
    mpz_class rem = limit ? *limit - m->steps : mpz_class(0);
    if (!r.diff) {
        mpq_class st;
        poly_eval(r.steps, vals, &st);
        mpz_class steps = st.get_num();
        if (limit && steps > rem) return 0;
        std::vector<mpz_class> outs[2];
        for (int s = 0; s < 2; s++)
            for (int i = 0; i < r.depth[s]; i++) {
                mpq_class o;
                poly_eval(r.out[s][(size_t)i], vals, &o);
                outs[s].push_back(o.get_num());
            }
        for (int s = 0; s < 2; s++)
            for (int i = 0; i < r.depth[s]; i++) fast_set_counts(m, s, i, outs[s][(size_t)i]);
        m->steps += steps;
        m->rule_applications += 1;
        return 1;
    }
    int bounded = 0;
    mpz_class times;
    std::vector<char> virgin((size_t)r.nvars, 0); // a blank end is never used up
    for (int s = 0; s < 2; s++)
        for (int i = 0; i < r.depth[s]; i++) {
            int v = r.var[s][(size_t)i];
            if (v >= 0 && m->side[s][m->side[s].size() - 1 - (size_t)i].sym == m->virgin_sym)
                virgin[(size_t)v] = 1;
        }
    for (int v = 0; v < r.nvars; v++) {
        if (r.delta[(size_t)v] >= 0 || virgin[(size_t)v]) continue;
        mpz_class t = (vals[(size_t)v] - r.min[(size_t)v]) / (-r.delta[(size_t)v]) + 1;
        if (!bounded || t < times) times = t;
        bounded = 1;
    }
    std::vector<mpq_class> c = fast_rule_series(r, vals);
    if (limit) { // the most applications whose steps fit
        mpz_class hi = bounded && times < rem ? times : rem, lo = 0;
        while (lo < hi) {
            mpz_class mid = (lo + hi + 1) / 2;
            if (fast_sum(c, mid) <= rem)
                lo = mid;
            else
                hi = mid - 1;
        }
        times = lo;
    } else if (!bounded) { // for ever: a stretch at a time
        times = mpz_class(1) << 40;
        m->spin = 1;
    }
    if (times == 0) return 0;
    for (int s = 0; s < 2; s++)
        for (int i = 0; i < r.depth[s]; i++) {
            int v = r.var[s][(size_t)i];
            if (v < 0) continue;
            fast_set_counts(m, s, i, vals[(size_t)v] + r.delta[(size_t)v] * times);
        }
    m->steps += fast_sum(c, times);
    m->rule_applications += times;
    return 1;
}

static int fast_try_rule(FastMachine *m, const mpz_class *limit) {
    for (const auto &d : m->depths) {
        if ((int)m->side[0].size() < d.first || (int)m->side[1].size() < d.second) continue;
        auto it = m->rule_at.find(fast_key(m, d.first, d.second));
        if (it == m->rule_at.end()) continue;
        for (int x : it->second)
            if (fast_apply(m, m->rules[(size_t)x], limit)) return 1;
    }
    return 0;
}

// The whole machine as it was at h, in the same state at the same place:
// it goes the same round for ever. Whole rounds are skipped up to the limit,
// or, without one, counted a million at a time. 1 where it came back.
static int fast_come_back(FastMachine *m, const FastHist &h, const FastHist &now,
                          const mpz_class *limit) {
    if (h.pos != now.pos || h.n[0] != now.n[0] || h.n[1] != now.n[1]) return 0;
    mpz_class period = now.steps - h.steps;
    if (period <= 0) return 0;
    if (!limit) {
        m->cycle = period;
        m->spin = 1;
    } else {
        m->steps += (*limit - m->steps) / period * period;
    }
    return 1;
}

// Remember the shape of the tape; a shape seen before may give a rule, the
// same tape a round for ever. Only short tapes of runs: the shape is read
// whole at every action.
static void fast_remember(FastMachine *m, const mpz_class *limit) {
    if (m->side[0].size() + m->side[1].size() > FAST_SHAPE_RUNS) return;
    if (m->hist.size() > 4000) m->hist.clear();
    std::string sig = fast_sig(m);
    FastHist h;
    for (int s = 0; s < 2; s++)
        for (const FastRunOf &r : m->side[s]) h.n[s].push_back(r.n);
    h.action = m->actions;
    h.pos = m->pos;
    h.steps = m->steps;
    auto it = m->hist.find(sig);
    if (it != m->hist.end() && fast_come_back(m, it->second, h, limit)) {
        m->hist.clear();
        return;
    }
    if (it != m->hist.end()) {
        uint64_t span = m->actions - it->second.action;
        FastFailed &f = m->failed[sig];
        int ok = -1;
        if (span <= 5000 && f.wait == 0 && m->prove_credit > 0)
            ok = fast_prove(m, it->second, sig, span);
        if (ok == 0) {
            f.fails++;
            f.wait = (uint64_t)1 << (f.fails < 40 ? f.fails : 40);
        } else if (f.wait > 0) {
            f.wait--;
        }
        it->second = h;
    } else {
        m->hist[sig] = h;
    }
}

// --- one action ---

static int fast_chain(FastMachine *m, const FastTrans &t, const mpz_class *limit) {
    int f = m->dir;
    FastRunOf &top = m->side[f].back();
    if (top.sym == m->virgin_sym) { // outward over the blank end for ever
        if (!limit) {               // back and forth over each block: one block at a time
            fast_take(m, f);
            fast_push(m, 1 - f, t.sym, 1);
            if (f)
                m->pos += m->k;
            else
                m->pos -= m->k;
            m->steps += t.steps;
            m->macro_steps++;
            return END_NONE;
        }
        {
            mpz_class rem = *limit - m->steps, c = rem / t.steps;
            if (c > 0) {
                mpz_class moved = c * m->k;
                // the blank end keeps its count: it stands for no end
                fast_push(m, 1 - f, t.sym, c);
                if (f)
                    m->pos += moved;
                else
                    m->pos -= moved;
                m->steps += c * t.steps;
                m->chain_steps++;
            }
            mpz_class left = rem - c * t.steps;
            return fast_partial(m, left.get_ui());
        }
    }
    mpz_class n = top.n, total = n * t.steps;
    if (limit && total > *limit - m->steps) {
        mpz_class rem = *limit - m->steps, c = rem / t.steps;
        if (c > 0) {
            top.n -= c;
            fast_push(m, 1 - f, t.sym, c);
            if (f)
                m->pos += c * m->k;
            else
                m->pos -= c * m->k;
            m->steps += c * t.steps;
            m->chain_steps++;
        }
        mpz_class left = rem - c * t.steps;
        return fast_partial(m, left.get_ui());
    }
    m->side[f].pop_back();
    fast_push(m, 1 - f, t.sym, n);
    if (f)
        m->pos += n * m->k;
    else
        m->pos -= n * m->k;
    m->steps += total;
    m->chain_steps++;
    return END_NONE;
}

int fast_act(FastMachine *m, const mpz_class *limit) {
    m->actions++;
    if (m->prove_credit < FAST_PROVE_CREDIT) m->prove_credit += FAST_PROVE_SHARE;
    if (m->inside) { // round inside a block for ever
        m->steps += mpz_class((unsigned long)m->period) * 1000000;
        return END_NONE;
    }
    if (m->cycle != 0) { // the whole machine's round for ever
        m->steps += m->cycle * 1000000;
        return END_NONE;
    }
    int f = m->dir;
    if (m->side[f].back().sym == m->wall_sym) return fast_wall(m);
    if (limit && m->steps == *limit) {
        fast_stop(m, END_STEP_LIMIT, m->state);
        return END_STEP_LIMIT;
    }
    if (m->use_rules && !m->rules.empty() && fast_try_rule(m, limit)) {
        fast_remember(m, limit);
        return END_NONE;
    }
    uint32_t sym = m->side[f].back().sym;
    const FastTrans t = fast_trans(m, m->state, f, sym);
    mpz_class rem = limit ? *limit - m->steps : mpz_class(0);
    if (t.kind == TR_CYCLE) {
        if (!limit) { // round for ever: into the round, then whole rounds at a time
            fast_partial(m, t.steps);
            m->end = END_NONE;
            m->spin = 1;
            m->period = t.period;
            return END_NONE;
        }
        mpz_class n = rem;
        if (rem > t.steps) n = t.steps + (rem - t.steps) % t.period;
        return fast_partial(m, n.get_ui(), rem);
    }
    // No rule is found only at the lookup after t.steps steps, which the limit comes before.
    if (limit && t.steps + (t.kind == TR_END && t.code == END_EMPTY_SET) > rem)
        return fast_partial(m, rem.get_ui());
    if (t.kind == TR_END) {
        if (t.code == END_RUNAWAY) {
            m->runaway_state = t.end_state;
            m->runaway_move = t.dir ? 'R' : 'L';
            m->runaway_step = m->steps + t.steps;
        }
        fast_take(m, f);
        m->inside = 1;
        m->cur = m->blocks[t.sym];
        m->j = t.j;
        m->cpos = f ? m->pos : m->pos - m->k;
        m->steps += t.steps;
        m->end = t.code;
        m->end_state = t.end_state;
        return t.code;
    }
    if (t.code == END_NONE && t.state == m->state && t.dir == f) {
        int e = fast_chain(m, t, limit);
        if (e == END_NONE && m->use_rules) fast_remember(m, limit);
        return e;
    }
    fast_take(m, f);
    int to = 1 - t.dir;
    fast_push(m, to, t.sym, 1);
    if (f == 1 && to == 0) m->pos += m->k;
    if (f == 0 && to == 1) m->pos -= m->k;
    m->steps += t.steps;
    m->macro_steps++;
    m->dir = t.dir;
    if (t.code != END_NONE) {
        if (m->side[t.dir].back().sym == m->wall_sym) return fast_wall(m);
        static const int32_t codes[] = {0, STATE_FINAL, 0, STATE_TAPE_LIMIT, STATE_OUT_OF_MEMORY};
        fast_stop(m, t.code, codes[t.code]);
        return t.code;
    }
    m->state = t.state;
    if (m->use_rules) fast_remember(m, limit);
    return END_NONE;
}
