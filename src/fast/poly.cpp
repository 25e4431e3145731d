// Polynomials as maps from exponents to coefficients.
#include "fast/poly.h"

// Zero becomes the empty map, since no term with a zero coefficient may be stored; poly_is_const
// and comparisons of whole maps rely on that.
Poly poly_const(const mpz_class &c) {
    Poly p;
    if (c != 0) p[PolyMono{}] = mpq_class(c);
    return p;
}

Poly poly_var(int v) {
    PolyMono m{};
    m[v] = 1;
    Poly p;
    p[m] = 1;
    return p;
}

// A term that cancels is erased at once, so equal polynomials have equal maps: adding -1 times v
// to v leaves the empty map.
void poly_add_scaled(Poly *a, const Poly &b, const mpq_class &f) {
    if (f == 0) return;
    for (const auto &t : b) {
        auto it = a->find(t.first);
        if (it == a->end()) {
            (*a)[t.first] = t.second * f;
            continue;
        }
        it->second += t.second * f;
        if (it->second == 0) a->erase(it);
    }
}

void poly_add(Poly *a, const Poly &b) { poly_add_scaled(a, b, 1); }

// Products go through poly_add because different pairs can give the same exponents: (v + 1)(v - 1)
// makes +v and -v, which cancel. Summed exponents must stay below 256 to fit their uint8_t.
Poly poly_mul(const Poly &a, const Poly &b) {
    Poly r;
    for (const auto &x : a)
        for (const auto &y : b) {
            PolyMono m;
            for (int v = 0; v < POLY_VARS; v++) m[v] = (uint8_t)(x.first[v] + y.first[v]);
            Poly t;
            t[m] = x.second * y.second;
            poly_add(&r, t);
        }
    return r;
}

int poly_is_const(const Poly &a) {
    return a.empty() || (a.size() == 1 && a.begin()->first == PolyMono{});
}

mpq_class poly_const_of(const Poly &a) {
    auto it = a.find(PolyMono{});
    return it == a.end() ? mpq_class(0) : it->second;
}

int poly_degree(const Poly &a) {
    int d = 0;
    for (const auto &t : a) {
        int s = 0;
        for (int v = 0; v < POLY_VARS; v++) s += t.first[v];
        if (s > d) d = s;
    }
    return d;
}

int poly_uses(const Poly &a, int v) {
    for (const auto &t : a)
        if (t.first[v]) return 1;
    return 0;
}

static Poly poly_pow(const Poly &a, int e) {
    Poly r = poly_const(1);
    for (int i = 0; i < e; i++) r = poly_mul(r, a);
    return r;
}

// What is put in is not searched for variables again, so v0 * v1 with subs {v1, v0} gives v1 * v0
// and not a square.
Poly poly_compose(const Poly &a, const std::vector<Poly> &subs) {
    Poly r;
    for (const auto &t : a) {
        Poly term;
        PolyMono rest{};
        for (int v = 0; v < POLY_VARS; v++)
            if (v >= (int)subs.size()) rest[v] = t.first[v];
        term[rest] = t.second;
        for (int v = 0; v < (int)subs.size() && v < POLY_VARS; v++)
            if (t.first[v]) term = poly_mul(term, poly_pow(subs[v], t.first[v]));
        poly_add(&r, term);
    }
    return r;
}

// On a failure *out keeps its old value.
int poly_eval(const Poly &a, const std::vector<mpz_class> &vals, mpq_class *out) {
    mpq_class r = 0;
    for (const auto &t : a) {
        mpz_class m = 1;
        for (int v = 0; v < POLY_VARS; v++) {
            if (!t.first[v]) continue;
            if (v >= (int)vals.size()) return 0;
            mpz_class p;
            mpz_pow_ui(p.get_mpz_t(), vals[v].get_mpz_t(), t.first[v]);
            m *= p;
        }
        r += t.second * m;
    }
    *out = r;
    return 1;
}

// For 3 v^2 x + 5, out[0] is 5, out[1] is empty and out[2] is 3 x. The zero polynomial gives an
// empty vector.
std::vector<Poly> poly_by_powers(const Poly &a, int v) {
    std::vector<Poly> out;
    for (const auto &t : a) {
        int p = t.first[v];
        if ((int)out.size() <= p) out.resize(p + 1);
        PolyMono m = t.first;
        m[v] = 0;
        Poly one;
        one[m] = t.second;
        poly_add(&out[p], one);
    }
    return out;
}

// From m^(p+1) = sum_{k<=p} C(p+1,k) S_k(m), where S_k(m) = sum_{t<m} t^k.
const Poly &poly_power_sum(int p, int v) {
    // Results are kept for each power and variable. References handed out stay valid because a
    // std::map does not move its elements when the recursion adds others.
    static std::map<std::pair<int, int>, Poly> made;
    auto key = std::make_pair(p, v);
    auto it = made.find(key);
    if (it != made.end()) return it->second;
    PolyMono m{};
    m[v] = (uint8_t)(p + 1);
    Poly s;
    s[m] = 1;
    mpz_class c = 1; // C(p+1, k)
    for (int k = 0; k < p; k++) {
        poly_add_scaled(&s, poly_power_sum(k, v), -mpq_class(c));
        // Multiplying first makes the division exact, as the result is the next binomial.
        c = c * (p + 1 - k) / (k + 1);
    }
    Poly r;
    // For p = 1, s is m^2 - m; half of it at m = 4 is 6 = 0 + 1 + 2 + 3.
    poly_add_scaled(&r, s, mpq_class(1, p + 1));
    return made[key] = r;
}
