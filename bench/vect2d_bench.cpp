// vect2d against glm::dvec2 on the expressions the rope's step uses and on a few geometry
// operations. Both sides compute the same arithmetic in the same order (checked bit for bit
// before the first measurement), so the ratio is the cost of the abstraction alone.
#include <benchmark/benchmark.h>

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "rope/ropenode.hpp"
#include "vector/vect2d.hpp"

namespace {

using benchmark::Counter;

// The step's constants, single precision widened to double.
constexpr double impulsefactor = 0.0012f;
constexpr double damping = 0.998f;

/// Vectors per batch: small enough to stay in L1/L2, so arithmetic and not memory is measured.
constexpr std::size_t count = 1024;

/// Batches between restoring the inputs that in-place kernels change, so that no value drifts
/// into the subnormal range or overflows however long a benchmark runs.
constexpr std::uint32_t restoreevery = 1u << 16;

/// A node of the step without the tree: it hangs from a point of its own.
template <class V>
struct Pendulum {
    V pos, lpos, vel, hvel, anchor;
    double length, weight;
};

struct usevect2d {
    using vec = vect2d;
    static constexpr const char* name = "vect2d";
    static vec make(double x, double y) { return vect2d::Create(x, y); }
    static vec sub(const vec& a, const vec& b) { return a.sub(b); }
    static double length(const vec& a) { return a.length(); }
    static vec normalizescale(const vec& a, double s) { return a.normalize().scale(s); }
    static void applyadd(vec& a, const vec& b) { a.applyadd(b); }
    static vec scale(const vec& a, double s) { return a.scale(s); }
    static void applyscale(vec& a, double s) { a.applyscale(s); }
    static vec rotate(const vec& a, const vec& b) { return a.rotate(b); }
    static vec lerp(const vec& a, const vec& b, double t) { return a.lerp(b, t); }
    static vec clamp(const vec& a, double m) { return a.clamp(m); }
    static vec project(const vec& a, const vec& b) { return a.project(b); }
    static double dot(const vec& a, const vec& b) { return a.dot(b); }
    static void step(Pendulum<vec>& n) {
        n.lpos = n.pos.copy();
        n.pos.applyadd(n.vel);
        const vec d = n.anchor.sub(n.pos);
        if (d.length() > n.length) {
            n.hvel = d.sub(d.normalize().scale(n.length));
            n.pos.applyadd(n.hvel);
            n.vel.applyadd(n.hvel.scale(impulsefactor * n.length));
        }
        n.vel.applyadd(gravity.scale(n.weight * n.length));
        n.vel.applyscale(damping);
    }
};

/// glm written to do exactly vect2d's arithmetic (normalize as a division by the length, not
/// glm::normalize's multiplication by an inverse square root).
struct useglm {
    using vec = glm::dvec2;
    static constexpr const char* name = "glm";
    static vec make(double x, double y) { return vec(x, y); }
    static vec sub(const vec& a, const vec& b) { return a - b; }
    static double length(const vec& a) { return glm::length(a); }
    static vec normalizescale(const vec& a, double s) { return a / glm::length(a) * s; }
    static void applyadd(vec& a, const vec& b) { a += b; }
    static vec scale(const vec& a, double s) { return a * s; }
    static void applyscale(vec& a, double s) { a *= s; }
    static vec rotate(const vec& a, const vec& b) {
        return vec(a.x * b.x - a.y * b.y, a.x * b.y + a.y * b.x);
    }
    static vec lerp(const vec& a, const vec& b, double t) { return a * (1.0 - t) + b * t; }
    static vec clamp(const vec& a, double m) {
        return glm::dot(a, a) > m * m ? a / glm::length(a) * m : a;
    }
    static vec project(const vec& a, const vec& b) { return b * (glm::dot(a, b) / glm::dot(b, b)); }
    static double dot(const vec& a, const vec& b) { return glm::dot(a, b); }
    static void step(Pendulum<vec>& n) {
        const vec g(gravity.x, gravity.y);
        n.lpos = n.pos;
        n.pos += n.vel;
        const vec d = n.anchor - n.pos;
        if (glm::length(d) > n.length) {
            n.hvel = d - d / glm::length(d) * n.length;
            n.pos += n.hvel;
            n.vel += n.hvel * (impulsefactor * n.length);
        }
        n.vel += g * (n.weight * n.length);
        n.vel *= damping;
    }
};

static_assert(sizeof(vect2d) == sizeof(glm::dvec2) && std::is_trivially_copyable_v<glm::dvec2>);

/// Inputs and outputs of one batch; both libraries start from the same bits.
template <class L>
struct Data {
    using vec = typename L::vec;
    std::vector<vec> a, b, out;
    std::vector<double> s, unit, outd;
    std::vector<Pendulum<vec>> nodes;

    Data() { restore(); }

    /// Deterministic inputs: components in −100…100, factors in 0.5…2, pendulums swinging at
    /// various distances from their points, some slack and some stretched.
    void restore() {
        std::uint64_t state = 0x9e3779b97f4a7c15u;
        auto uniform = [&state](double lo, double hi) {
            state = state * 6364136223846793005u + 1442695040888963407u;
            return lo + (hi - lo) * static_cast<double>(state >> 11) * 0x1p-53;
        };
        a.resize(count), b.resize(count), out.resize(count);
        s.resize(count), unit.assign(count, 1.0), outd.resize(count);
        nodes.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            a[i] = L::make(uniform(-100, 100), uniform(-100, 100));
            b[i] = L::make(uniform(-100, 100), uniform(-100, 100));
            s[i] = uniform(0.5, 2.0) * (i % 2 ? 80.0 : 1.0);
            Pendulum<vec>& n = nodes[i];
            n.anchor = L::make(uniform(0, 512), uniform(0, 512));
            n.length = 6.0 * uniform(0.8, 1.25);
            n.weight = uniform(0.75, 1.5);
            n.pos = L::make(n.anchor.x + uniform(-9, 9), n.anchor.y + uniform(-9, 9));
            n.vel = L::make(uniform(-1, 1), uniform(-1, 1));
            n.lpos = n.hvel = L::make(0, 0);
        }
    }
};

// The kernels: one pass over a batch each.
struct Sub {
    static constexpr const char* name = "sub";
    template <class L>
    static void run(Data<L>& d) {
        for (std::size_t i = 0; i < count; ++i) d.out[i] = L::sub(d.a[i], d.b[i]);
    }
};
struct Length {
    static constexpr const char* name = "length";
    template <class L>
    static void run(Data<L>& d) {
        for (std::size_t i = 0; i < count; ++i) d.outd[i] = L::length(d.a[i]);
    }
};
struct NormalizeScale {
    static constexpr const char* name = "normalize_scale";
    template <class L>
    static void run(Data<L>& d) {
        for (std::size_t i = 0; i < count; ++i) d.out[i] = L::normalizescale(d.a[i], d.s[i]);
    }
};
struct ApplyAdd {
    static constexpr const char* name = "applyadd";
    template <class L>
    static void run(Data<L>& d) {
        for (std::size_t i = 0; i < count; ++i) L::applyadd(d.a[i], d.b[i]);
    }
};
struct Scale {
    static constexpr const char* name = "scale";
    template <class L>
    static void run(Data<L>& d) {
        for (std::size_t i = 0; i < count; ++i) d.out[i] = L::scale(d.a[i], d.s[i]);
    }
};
struct ApplyScale {
    static constexpr const char* name = "applyscale";
    template <class L>
    static void run(Data<L>& d) {
        // Factors of exactly 1, unknown to the compiler, keep the values where they are.
        for (std::size_t i = 0; i < count; ++i) L::applyscale(d.a[i], d.unit[i]);
    }
};
struct Step {
    static constexpr const char* name = "step";
    template <class L>
    static void run(Data<L>& d) {
        for (std::size_t i = 0; i < count; ++i) L::step(d.nodes[i]);
    }
};
struct Rotate {
    static constexpr const char* name = "rotate";
    template <class L>
    static void run(Data<L>& d) {
        for (std::size_t i = 0; i < count; ++i) d.out[i] = L::rotate(d.a[i], d.b[i]);
    }
};
struct Lerp {
    static constexpr const char* name = "lerp";
    template <class L>
    static void run(Data<L>& d) {
        for (std::size_t i = 0; i < count; ++i) d.out[i] = L::lerp(d.a[i], d.b[i], d.s[i]);
    }
};
struct Clamp {
    static constexpr const char* name = "clamp";
    template <class L>
    static void run(Data<L>& d) {
        for (std::size_t i = 0; i < count; ++i) d.out[i] = L::clamp(d.a[i], d.s[i]);
    }
};
struct Project {
    static constexpr const char* name = "project";
    template <class L>
    static void run(Data<L>& d) {
        for (std::size_t i = 0; i < count; ++i) d.out[i] = L::project(d.a[i], d.b[i]);
    }
};
struct Dot {
    static constexpr const char* name = "dot";
    template <class L>
    static void run(Data<L>& d) {
        for (std::size_t i = 0; i < count; ++i) d.outd[i] = L::dot(d.a[i], d.b[i]);
    }
};

template <class T>
bool samebits(const std::vector<T>& x, const void* y) {
    return std::memcmp(x.data(), y, x.size() * sizeof(T)) == 0;
}

/// Runs a kernel a few times on both libraries from the same inputs and aborts unless every
/// output is the same to the bit.
template <class K>
void check() {
    static bool done = false;
    if (done) return;
    done = true;
    Data<usevect2d> v;
    Data<useglm> g;
    for (int r = 0; r < 20; ++r) K::template run<usevect2d>(v), K::template run<useglm>(g);
    const bool same = samebits(v.a, g.a.data()) && samebits(v.out, g.out.data()) &&
                      samebits(v.outd, g.outd.data()) && samebits(v.nodes, g.nodes.data());
    if (!same) {
        std::fprintf(stderr, "vec/%s: vect2d and glm computed different bits\n", K::name);
        std::abort();
    }
}

template <class K, class L>
void BM_Vec(benchmark::State& state) {
    check<K>();
    Data<L> d;
    std::uint32_t batches = 0;
    for (auto _ : state) {
        K::template run<L>(d);
        benchmark::DoNotOptimize(d.out.data());
        benchmark::DoNotOptimize(d.outd.data());
        benchmark::ClobberMemory();
        if (++batches % restoreevery == 0) d.restore();
    }
    state.counters["per_item"] =
        Counter(count, Counter::kIsIterationInvariantRate | Counter::kInvert);
}

template <class K>
void registerpair() {
    const std::string base = std::string("vec/") + K::name + "/";
    benchmark::RegisterBenchmark((base + usevect2d::name).c_str(), BM_Vec<K, usevect2d>);
    benchmark::RegisterBenchmark((base + useglm::name).c_str(), BM_Vec<K, useglm>);
}

const bool registered = [] {
    registerpair<Sub>();
    registerpair<Length>();
    registerpair<NormalizeScale>();
    registerpair<ApplyAdd>();
    registerpair<Scale>();
    registerpair<ApplyScale>();
    registerpair<Step>();
    registerpair<Rotate>();
    registerpair<Lerp>();
    registerpair<Clamp>();
    registerpair<Project>();
    registerpair<Dot>();
    return true;
}();

} // namespace
