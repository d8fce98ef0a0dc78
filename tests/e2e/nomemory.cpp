// Preloaded into the program by the window tests (LD_PRELOAD): every request for 4 MiB or more
// of aligned memory fails, as when the address space has run out, while smaller ones are
// served. The rope's node pool asks for its first 4 MiB chunk while the rope is built, so the
// program meets the failure at the same point in every run, wherever the libraries' own
// allocations put the limit.
#include <dlfcn.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>

namespace {
constexpr std::size_t refused = std::size_t{4} << 20;

template <class F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
} // namespace

extern "C" void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    if (size >= refused) return nullptr;
    static const auto real = next<void* (*)(std::size_t, std::size_t)>("aligned_alloc");
    return real(alignment, size);
}

extern "C" void* memalign(std::size_t alignment, std::size_t size) noexcept {
    if (size >= refused) return nullptr;
    static const auto real = next<void* (*)(std::size_t, std::size_t)>("memalign");
    return real(alignment, size);
}

extern "C" int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
    if (size >= refused) return ENOMEM;
    static const auto real = next<int (*)(void**, std::size_t, std::size_t)>("posix_memalign");
    return real(out, alignment, size);
}
