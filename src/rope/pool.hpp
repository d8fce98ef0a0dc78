// Fixed-size block pools for the rope's many small objects (nodes and their shared positions).
// Blocks come from large chunks in the order they are asked for, so a tree built in one go lies
// in memory in the order its step walks it; freed blocks are reused first. Single-threaded, like
// the rest of the program. Under AddressSanitizer every block is a plain heap allocation, so that
// use-after-free and leaks stay visible.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define DANGLEWICK_POOL_BYPASS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DANGLEWICK_POOL_BYPASS 1
#endif
#endif

/// Fresh blocks of every pool, cut one after another from large chunks: objects made one after
/// another (a node, then the point below it, then the next node) lie one after another.
class blockarena {
  public:
    /// The largest alignment a block can have: that of every chunk.
    static constexpr std::size_t maxalign = 64;

    /// `align` is a power of two up to maxalign, `size` a multiple of it.
    void* take(std::size_t size, std::size_t align) {
        // Room is measured as a count, never by forming a pointer past the chunk: before the
        // first chunk both ends are null, and null plus an offset is undefined.
        std::size_t pad = -reinterpret_cast<std::uintptr_t>(next_) & (align - 1);
        if (static_cast<std::size_t>(end_ - next_) < pad + size) {
            next_ = static_cast<std::byte*>(::operator new (chunksize, std::align_val_t{maxalign}));
            end_ = next_ + chunksize;
            pad = 0;
        }
        std::byte* at = next_ + pad;
        next_ = at + size;
        return at;
    }

    /// The one arena; never destroyed (blocks may be given back during static destruction).
    static blockarena& instance() {
        static blockarena* arena = new blockarena;
        return *arena;
    }

  private:
    static constexpr std::size_t chunksize = std::size_t{1} << 22;
    std::byte* next_ = nullptr;
    std::byte* end_ = nullptr;
};

template <std::size_t Size, std::size_t Align>
class blockpool {
    static_assert(Size >= sizeof(void*) && Size % Align == 0);
    static_assert((Align & (Align - 1)) == 0 && Align <= blockarena::maxalign);

  public:
    blockpool() = default;
    blockpool(const blockpool&) = delete;
    blockpool& operator=(const blockpool&) = delete;

    void* allocate() {
        ++live_;
#ifdef DANGLEWICK_POOL_BYPASS
        return ::operator new (Size, std::align_val_t{Align});
#else
        if (free_) {
            void* block = free_;
            free_ = free_->next;
            return block;
        }
        return blockarena::instance().take(Size, Align);
#endif
    }

    void deallocate(void* block) {
        --live_;
#ifdef DANGLEWICK_POOL_BYPASS
        ::operator delete (block, std::align_val_t{Align});
#else
        free_ = ::new (block) freeblock{free_};
#endif
    }

    /// Blocks handed out and not yet given back.
    std::size_t live() const { return live_; }

    /// The one pool of this block size. It is never destroyed, so that objects released during
    /// static destruction still have somewhere to go.
    static blockpool& instance() {
        static blockpool* pool = new blockpool;
        return *pool;
    }

  private:
    struct freeblock {
        freeblock* next;
    };

    freeblock* free_ = nullptr;
    std::size_t live_ = 0;
};

/// A standard allocator drawing single objects from the pool of their size (for allocate_shared).
template <class T>
struct poolallocator {
    using value_type = T;
    poolallocator() = default;
    template <class U>
    poolallocator(const poolallocator<U>&) {}

    using pool = blockpool<(sizeof(T) + alignof(T) - 1) / alignof(T) * alignof(T), alignof(T)>;

    T* allocate(std::size_t n) {
        if (n != 1) return static_cast<T*>(::operator new(n * sizeof(T)));
        return static_cast<T*>(pool::instance().allocate());
    }
    void deallocate(T* p, std::size_t n) {
        if (n != 1) return ::operator delete(p);
        pool::instance().deallocate(p);
    }
    template <class U>
    bool operator==(const poolallocator<U>&) const {
        return true;
    }
};
