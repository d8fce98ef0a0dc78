// vect2d against glm::dvec2 on the expressions the rope's step uses and on a few geometry
// operations. Both sides compute the same arithmetic in the same order (checked bit for bit
// before the first measurement), so the ratio is the cost of the abstraction alone. Each
// benchmark times both, alternating, and reports both and their ratio.
#include <benchmark/benchmark.h>

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "rope/ropenode.hpp"
#include "vector/vect2d.hpp"

namespace {

using namespace ropephysics;

/// Vectors per batch: few enough that a batch's arrays stay in L1, so arithmetic and not the
/// memory system is measured.
constexpr std::size_t count = 256;

/// Batches timed together: a block of some microseconds, long beside the clock's own cost.
constexpr int batchesperblock = 64;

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

/// `count` values of one batch at a fixed offset into pages of their own. Every batch then lies
/// the same way relative to pages, and so its arrays relative to one another in their low address
/// bits: otherwise loads that happen to alias earlier stores on those bits would make the same
/// code faster or slower from one benchmark to the next.
template <class T>
class Column {
  public:
    explicit Column(std::size_t slot)
        : base_(static_cast<std::byte*>(::operator new (bytes, std::align_val_t{page}))),
          data_(reinterpret_cast<T*>(base_ + slot * spread)) {
        static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
        for (std::size_t i = 0; i < count; ++i) ::new (data_ + i) T{};
    }
    ~Column() { ::operator delete (base_, bytes, std::align_val_t{page}); }
    Column(const Column&) = delete;
    Column& operator=(const Column&) = delete;

    T& operator[](std::size_t i) { return data_[i]; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    std::size_t size() const { return count; }

  private:
    static constexpr std::size_t page = 4096;
    static constexpr std::size_t spread = 576; // apart by far more than a loop iteration reaches
    static constexpr std::size_t bytes = count * sizeof(T) + 8 * spread + page;
    std::byte* base_;
    T* data_;
};

/// Inputs and outputs of one batch; both libraries start from the same bits.
template <class L>
struct Data {
    using vec = typename L::vec;
    Column<vec> a{0}, b{1}, out{2};
    Column<double> s{3}, outd{4};
    Column<Pendulum<vec>> nodes{6};

    Data() { restore(); }

    /// Deterministic inputs: components in −100…100, factors in 0.5…2, pendulums swinging at
    /// various distances from their points, some slack and some stretched.
    void restore() {
        std::uint64_t state = 0x9e3779b97f4a7c15u;
        auto uniform = [&state](double lo, double hi) {
            state = state * 6364136223846793005u + 1442695040888963407u;
            return lo + (hi - lo) * static_cast<double>(state >> 11) * 0x1p-53;
        };
        for (std::size_t i = 0; i < count; ++i) {
            a[i] = L::make(uniform(-100, 100), uniform(-100, 100));
            b[i] = L::make(uniform(-100, 100), uniform(-100, 100));
            s[i] = uniform(0.5, 2.0) * (i % 2 ? 80.0 : 1.0);
            out[i] = L::make(0, 0);
            outd[i] = 0.0;
            Pendulum<vec>& n = nodes[i];
            n.anchor = L::make(uniform(0, 512), uniform(0, 512));
            n.length = restlength * uniform(minlengthfactor, maxlengthfactor);
            n.weight = uniform(minweight, maxweight);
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
        // One factor for all, as the step's damping is: exactly 1, unknown to the compiler, so
        // the values stay where they are.
        double factor = 1.0;
        benchmark::DoNotOptimize(factor);
        for (std::size_t i = 0; i < count; ++i) L::applyscale(d.a[i], factor);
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

template <class T, class U>
bool samebits(const Column<T>& x, const Column<U>& y) {
    static_assert(sizeof(T) == sizeof(U));
    return std::memcmp(x.data(), y.data(), count * sizeof(T)) == 0;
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
    const bool same = samebits(v.a, g.a) && samebits(v.out, g.out) && samebits(v.outd, g.outd) &&
                      samebits(v.nodes, g.nodes);
    if (!same) {
        std::fprintf(stderr, "vec/%s: vect2d and glm computed different bits\n", K::name);
        std::abort();
    }
}

template <class L, class K>
void runbatches(K, Data<L>& d, std::uint32_t& batches) {
    for (int r = 0; r < batchesperblock; ++r) {
        K::template run<L>(d);
        benchmark::DoNotOptimize(d.out.data());
        benchmark::DoNotOptimize(d.outd.data());
        benchmark::ClobberMemory();
        if (++batches % restoreevery == 0) d.restore();
    }
}

double median(std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

/// Both libraries in one benchmark, block by block in alternating order, so that whatever else
/// the machine is doing weighs on both alike. Counters: the median time per vector of each
/// (vect2d_ns, glm_ns) and their ratio.
template <class K>
void BM_Vec(benchmark::State& state) {
    using clock = std::chrono::steady_clock;
    check<K>();
    Data<usevect2d> v;
    Data<useglm> g;
    std::uint32_t vbatches = 0, gbatches = 0;
    std::vector<double> vtimes, gtimes;
    bool vfirst = true;
    for (auto _ : state) {
        const auto t0 = clock::now();
        if (vfirst)
            runbatches(K{}, v, vbatches);
        else
            runbatches(K{}, g, gbatches);
        const auto t1 = clock::now();
        if (vfirst)
            runbatches(K{}, g, gbatches);
        else
            runbatches(K{}, v, vbatches);
        const auto t2 = clock::now();
        const double first = std::chrono::duration<double, std::nano>(t1 - t0).count();
        const double second = std::chrono::duration<double, std::nano>(t2 - t1).count();
        vtimes.push_back(vfirst ? first : second);
        gtimes.push_back(vfirst ? second : first);
        state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
        vfirst = !vfirst;
    }
    const double pervector = 1.0 / (batchesperblock * static_cast<double>(count));
    const double vns = median(vtimes) * pervector;
    const double gns = median(gtimes) * pervector;
    state.counters["vect2d_ns"] = vns;
    state.counters["glm_ns"] = gns;
    state.counters["ratio"] = gns > 0 ? vns / gns : 0.0;
}

template <class K>
void registerpair() {
    benchmark::RegisterBenchmark((std::string("vec/") + K::name).c_str(), BM_Vec<K>)
        ->UseManualTime();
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
