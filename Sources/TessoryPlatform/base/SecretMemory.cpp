#include "TessoryPlatform/base/SecretMemory.hpp"

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>

#include <cstring>

#include <malloc.h>
#include <string.h>

#include <algorithm>
#include <atomic>

// A sanitizer brings its own allocator, which must keep its free and realloc.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESSORY_WIPING_FREE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TESSORY_WIPING_FREE 0
#endif
#endif
#ifndef TESSORY_WIPING_FREE
#define TESSORY_WIPING_FREE 1
#endif

namespace tessory::platform {

#if TESSORY_WIPING_FREE
namespace {

// Set once at start; read by every free.
std::atomic<bool> wipeEveryFreedBlock{false};

} // namespace
#endif

bool wipeFreedHeapMemory() noexcept {
#if TESSORY_WIPING_FREE
    wipeEveryFreedBlock.store(true, std::memory_order_relaxed);
#endif
    // Freed blocks are filled with this byte (and new ones with its
    // complement). glibc skips it for the small blocks its per-thread cache
    // keeps, which the free below wipes itself.
    return ::mallopt(M_PERTURB, 0xA5) == 1 && TESSORY_WIPING_FREE;
}

void cleanseMemory(void* data, std::size_t size) noexcept {
    if (data != nullptr && size > 0) OPENSSL_cleanse(data, size);
}

void cleanse(std::string& text) noexcept { cleanseMemory(text.data(), text.capacity()); }

void cleanse(Bytes& bytes) noexcept { cleanseMemory(bytes.data(), bytes.capacity()); }

void cleanse(nlohmann::json& value) noexcept {
    if (value.is_string()) {
        cleanse(*value.get_ptr<nlohmann::json::string_t*>());
    } else if (value.is_array()) {
        for (auto& element : value) cleanse(element);
    } else if (value.is_object()) {
        for (auto& [name, member] : value.get_ref<nlohmann::json::object_t&>()) {
            // The name is about to go with its tree; wiping it in place keeps
            // the map's order intact until then.
            auto& key = const_cast<std::string&>(name);
            cleanseMemory(key.data(), key.capacity());
            cleanse(member);
        }
    }
}

} // namespace tessory::platform

#if TESSORY_WIPING_FREE
// glibc's free keeps small blocks (up to 1,032 bytes) in a per-thread cache
// without the M_PERTURB fill, and its realloc releases the old block the same
// way; short secrets (refresh tokens, authorisation codes, the sign-in's state)
// would survive there. These definitions take the place of the C library's
// for the whole process (the executable's symbols come first) and, once
// wiping is on, clear a block's usable bytes before handing it back.
extern "C" {
void __libc_free(void* pointer) noexcept;
void* __libc_malloc(std::size_t size) noexcept;
void* __libc_realloc(void* pointer, std::size_t size) noexcept;

void free(void* pointer) noexcept {
    if (pointer != nullptr && tessory::platform::wipeEveryFreedBlock.load(std::memory_order_relaxed)) {
        ::explicit_bzero(pointer, ::malloc_usable_size(pointer));
    }
    __libc_free(pointer);
}

void* realloc(void* pointer, std::size_t size) noexcept {
    if (pointer == nullptr || !tessory::platform::wipeEveryFreedBlock.load(std::memory_order_relaxed)) {
        return __libc_realloc(pointer, size);
    }
    if (size == 0) {
        free(pointer);
        return nullptr;
    }
    // Always a new block: growing or shrinking in place would release a part
    // of the old one unwiped.
    void* moved = __libc_malloc(size);
    if (moved == nullptr) return nullptr;
    std::memcpy(moved, pointer, std::min(size, ::malloc_usable_size(pointer)));
    free(pointer);
    return moved;
}
}
#endif
