// The plain simulator: the tape and its growth, the text form written.
#include "decide/sim.h"

void sim_start(DecRun *r, const DecMachine *m) {
    r->m = m;
    r->cells.assign(256, 0);
    r->origin = 128;
    r->head = r->lo = r->hi = 0;
    r->state = 0;
    r->steps = 0;
    r->end = SIM_RUNNING;
}

void sim_grow(DecRun *r) {
    size_t n = r->cells.size();
    if (r->head + r->origin < 0) {
        r->cells.insert(r->cells.begin(), n, 0);
        r->origin += (int64_t)n;
    } else {
        r->cells.resize(2 * n, 0);
    }
}

int sim_run(DecRun *r, uint64_t steps) {
    while (r->steps < steps)
        if (sim_step(r) != SIM_RUNNING) return r->end;
    return SIM_RUNNING;
}

uint64_t sim_sigma(const DecRun *r) {
    uint64_t n = 0;
    for (uint8_t c : r->cells) n += c != 0;
    return n;
}

std::string sim_text(const DecMachine *m) {
    std::string s;
    for (int q = 0; q < m->states; q++) {
        if (q) s += '_';
        for (int c = 0; c < m->symbols; c++) {
            int t = q * m->symbols + c;
            if (m->next[t] == DEC_UNDEF) {
                s += "---";
                continue;
            }
            s += (char)('0' + m->write[t]);
            s += m->move[t] == DEC_RIGHT ? 'R' : 'L';
            s += m->next[t] == DEC_HALT ? 'Z' : (char)('A' + m->next[t]);
        }
    }
    return s;
}
