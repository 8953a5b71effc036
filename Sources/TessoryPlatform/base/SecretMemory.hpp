#pragma once
// Wiping memory that held secrets (tokens, authorisation codes) before it is
// released, so that no copy survives in freed memory for a core file, a swap
// page or a later allocation to show.
//
// - wipeFreedHeapMemory() makes the C allocator overwrite every block it frees
//   (glibc's M_PERTURB, and for the small blocks glibc's per-thread cache keeps
//   unfilled, and the old block of a realloc, this library's own free and
//   realloc, which take the C library's place and clear a block before
//   releasing it): the growing buffers, string copies and parse trees of every
//   library then leave nothing behind, which no amount of care in our own code
//   could promise. The application turns it on at start. It does not apply
//   under a sanitizer, which brings its own allocator, nor to blocks the C
//   library frees inside itself (its stdio buffers).
// - cleanse() overwrites in place the bytes of a string, a byte buffer or a
//   whole JSON tree (names and texts); SecretWipe does it when a scope ends,
//   however it ends. For buffers that hold a secret while they live.
// - WipingAllocator wipes every block a container releases (also the old block
//   of a growth), for secrets kept in standard containers (SecretString).
// None of them keeps a secret out of swap, or wipes copies made elsewhere.

#include "TessoryPlatform/base/Bytes.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessory::platform {

// True when the allocator now wipes freed blocks.
bool wipeFreedHeapMemory() noexcept;

// Overwrites the bytes (the whole capacity) with zeros; the size stays.
void cleanseMemory(void* data, std::size_t size) noexcept;
void cleanse(std::string& text) noexcept;
void cleanse(Bytes& bytes) noexcept;
// Every name and every text in the tree, numbers left as they are.
void cleanse(nlohmann::json& value) noexcept;

template <typename T>
struct WipingAllocator {
    using value_type = T;
    WipingAllocator() noexcept = default;
    template <typename U>
    WipingAllocator(const WipingAllocator<U>&) noexcept {}
    T* allocate(std::size_t count) { return std::allocator<T>().allocate(count); }
    void deallocate(T* pointer, std::size_t count) noexcept {
        cleanseMemory(pointer, count * sizeof(T));
        std::allocator<T>().deallocate(pointer, count);
    }
    template <typename U>
    friend bool operator==(const WipingAllocator&, const WipingAllocator<U>&) noexcept {
        return true;
    }
};

// A string whose heap blocks are wiped when released. Short texts sit inside
// the object itself; cleanse() them where that matters.
using SecretString = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

// Runs the wipes it was given when it goes out of scope.
class SecretWipe {
public:
    SecretWipe() = default;
    SecretWipe(const SecretWipe&) = delete;
    SecretWipe& operator=(const SecretWipe&) = delete;
    ~SecretWipe() {
        for (auto& wipe : wipes_) wipe();
    }
    template <typename Secret>
    void add(Secret& secret) {
        wipes_.push_back([&secret] { cleanse(secret); });
    }
    template <typename Secret>
    void add(std::optional<Secret>& secret) {
        wipes_.push_back([&secret] {
            if (secret) cleanse(*secret);
        });
    }

private:
    std::vector<std::function<void()>> wipes_;
};

} // namespace tessory::platform
