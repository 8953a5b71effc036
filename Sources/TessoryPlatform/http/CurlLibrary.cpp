/*
 * Loads libcurl at run time and hands out a table of its functions. curlLibrary runs
 * openAndResolve once, then sets libcurl up with the wiping memory functions below, and keeps
 * either the table or the error for later calls. The table must be complete before the set-up,
 * which is itself called through it.
 */
#include "TessoryPlatform/http/CurlLibrary.hpp"

#include "TessoryPlatform/base/SecretMemory.hpp"

#include <dlfcn.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <mutex>
#include <optional>
#include <utility>

namespace tessory::platform {

namespace {

// dlerror clears the message it returns, so it is read once and kept.
std::string dynamicLinkerReason() {
    const char* reason = ::dlerror();
    return reason != nullptr ? reason : "no reason given";
}

template <typename Function>
void resolve(void* library, const char* soname, const char* name, Function& entry) {
    ::dlerror();
    void* symbol = ::dlsym(library, name);
    if (symbol == nullptr) {
        throw CurlLibraryUnavailable(std::string(soname) + " has no " + name + " (" + dynamicLinkerReason() + ")");
    }
    entry = reinterpret_cast<Function>(symbol);
}

CurlLibrary openAndResolve(const char* soname) {
    // Local: its symbols stay out of the global namespace, so nothing else
    // binds to this copy by accident.
    void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) throw CurlLibraryUnavailable(dynamicLinkerReason());
    CurlLibrary curl;
    try {
// One name gives both the symbol and the member: url_set looks up "curl_url_set" and fills
// curl.url_set. A member must therefore be spelled exactly like the function without its prefix.
#define TESSORY_RESOLVE_CURL(name) resolve(library, soname, "curl_" #name, curl.name)
        TESSORY_RESOLVE_CURL(global_init_mem);
        TESSORY_RESOLVE_CURL(url);
        TESSORY_RESOLVE_CURL(url_set);
        TESSORY_RESOLVE_CURL(url_get);
        TESSORY_RESOLVE_CURL(url_cleanup);
        TESSORY_RESOLVE_CURL(free);
        TESSORY_RESOLVE_CURL(easy_init);
        TESSORY_RESOLVE_CURL(easy_cleanup);
        TESSORY_RESOLVE_CURL(easy_setopt);
        TESSORY_RESOLVE_CURL(easy_getinfo);
        TESSORY_RESOLVE_CURL(multi_init);
        TESSORY_RESOLVE_CURL(multi_cleanup);
        TESSORY_RESOLVE_CURL(multi_add_handle);
        TESSORY_RESOLVE_CURL(multi_remove_handle);
        TESSORY_RESOLVE_CURL(multi_perform);
        TESSORY_RESOLVE_CURL(multi_poll);
        TESSORY_RESOLVE_CURL(multi_wakeup);
        TESSORY_RESOLVE_CURL(multi_info_read);
        TESSORY_RESOLVE_CURL(slist_append);
        TESSORY_RESOLVE_CURL(slist_free_all);
#undef TESSORY_RESOLVE_CURL
    } catch (...) {
        ::dlclose(library);
        throw;
    }
    return curl;
}

// libcurl's memory functions: the C library's, with every released block
// wiped first. A block that moves is copied to a new one, so no part of the
// old one is released unwiped.
void wipingFree(void* block) {
    if (block == nullptr) return;
    // The usable size can exceed the size asked for; wiping all of it needs no record of the
    // request.
    cleanseMemory(block, ::malloc_usable_size(block));
    std::free(block);
}

void* wipingRealloc(void* block, std::size_t size) {
    if (block == nullptr) return std::malloc(size);
    if (size == 0) {
        wipingFree(block);
        return nullptr;
    }
    void* moved = std::malloc(size);
    // As with realloc, a failure leaves the old block valid and still owned by the caller.
    if (moved == nullptr) return nullptr;
    // Growing from 104 usable bytes to 200 copies 104; shrinking to 50 copies 50, so neither block
    // is overrun.
    std::memcpy(moved, block, std::min(size, ::malloc_usable_size(block)));
    wipingFree(block);
    return moved;
}

char* wipingStrdup(const char* text) {
    const std::size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(size));
    if (copy != nullptr) std::memcpy(copy, text, size);
    return copy;
}

std::string described(std::string reason) {
    return "HTTP is unavailable: libcurl could not be loaded: " + std::move(reason);
}

} // namespace

CurlLibraryUnavailable::CurlLibraryUnavailable(std::string reason)
    : HttpTransportError(HttpTransportErrorKind::unknown), reason_(described(std::move(reason))) {}

const CurlLibrary& curlLibrary() {
    // One attempt per process; its outcome, a library or the error, is kept.
    static std::once_flag once;
    static CurlLibrary library;
    static std::optional<CurlLibraryUnavailable> failure;
    std::call_once(once, [] {
        try {
            library = openAndResolve(kCurlLibrarySoname);
            // Has to precede other libcurl use, so that its blocks come from and return to the
            // same set of functions.
            if (library.global_init_mem(CURL_GLOBAL_DEFAULT, &::malloc, &wipingFree, &wipingRealloc, &wipingStrdup,
                                        &::calloc) != CURLE_OK) {
                throw CurlLibraryUnavailable("curl_global_init refused to set up");
            }
        } catch (const CurlLibraryUnavailable& error) {
            // Stored rather than thrown on: an exception leaving the callable would make call_once
            // count the attempt as not done, and the next call would load again.
            failure = error;
        }
    });
    if (failure) throw *failure;
    return library;
}

CurlLibrary loadCurlLibraryForTesting(const char* soname) { return openAndResolve(soname); }

} // namespace tessory::platform
