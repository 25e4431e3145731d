// Polynomials with rational coefficients in a few variables: the step
// counts of proven rules, which grow with the counts of the runs they cross.
#ifndef DORVEX_FAST_POLY_H
#define DORVEX_FAST_POLY_H

#include <array>
#include <cstdint>
#include <gmpxx.h>
#include <map>
#include <vector>

enum { POLY_VARS = 16 };

typedef std::array<uint8_t, POLY_VARS> PolyMono; // the exponent of each variable
typedef std::map<PolyMono, mpq_class> Poly;      // no zero coefficients

Poly poly_const(const mpz_class &c);
Poly poly_var(int v);
void poly_add(Poly *a, const Poly &b);                            // a += b
void poly_add_scaled(Poly *a, const Poly &b, const mpq_class &f); // a += f b
Poly poly_mul(const Poly &a, const Poly &b);
int poly_is_const(const Poly &a);
mpq_class poly_const_of(const Poly &a); // its constant term
int poly_degree(const Poly &a);
int poly_uses(const Poly &a, int v);

// Every variable v replaced by subs[v] at once (variables beyond subs stay).
Poly poly_compose(const Poly &a, const std::vector<Poly> &subs);

// The value with the variables set; 0 when a variable beyond vals is used.
int poly_eval(const Poly &a, const std::vector<mpz_class> &vals, mpq_class *out);

// The coefficients of a by powers of variable v: out[p] multiplies v^p.
std::vector<Poly> poly_by_powers(const Poly &a, int v);

// sum_{t=0}^{m-1} t^p as a polynomial in variable v.
const Poly &poly_power_sum(int p, int v);

#endif
