#pragma once
// libcurl, loaded into the process when the first HTTP request needs it
// rather than when the process starts: the library and the dozen it depends
// on (its TLS, LDAP, SSH and RTMP back ends) cost some 3 MB of mapped pages
// that a session making no request never needs.
//
// Guarantees:
// - the library is opened, its entry points resolved and curl_global_init
//   run at most once per process, on the first call of curlLibrary(), from
//   whichever thread makes it; other threads calling meanwhile wait for it;
// - every block libcurl frees or moves is wiped first (its memory functions
//   are set at the global set-up): the request it builds holds the request's
//   headers, credentials among them, and no copy of them stays in freed
//   memory. Blocks its TLS and HTTP/2 libraries allocate are theirs;
// - a failure (library missing, an entry point absent, the global set-up
//   refused) is remembered: every later call throws the same error at once,
//   without trying again;
// - the library stays loaded until the process ends (never closed: threads
//   may still be inside it while the process exits).
// Not guaranteed: that the library is the one the headers were compiled
// against beyond its soname; a libcurl too old to offer an entry point fails
// the load rather than a request.

#include "TessoryPlatform/http/HttpTransportError.hpp"

#include <curl/curl.h>

#include <string>

namespace tessory::platform {

// The versioned name the dynamic linker knows libcurl by (OpenSSL flavour).
inline constexpr const char* kCurlLibrarySoname = "libcurl.so.4";

// The entry points the HTTP client uses, named as libcurl's own without the
// `curl_` prefix and typed by its header (decltype names no symbol to link).
struct CurlLibrary {
    decltype(&::curl_global_init_mem) global_init_mem = nullptr;
    decltype(&::curl_url) url = nullptr;
    decltype(&::curl_url_set) url_set = nullptr;
    decltype(&::curl_url_get) url_get = nullptr;
    decltype(&::curl_url_cleanup) url_cleanup = nullptr;
    decltype(&::curl_free) free = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_multi_init) multi_init = nullptr;
    decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&::curl_multi_perform) multi_perform = nullptr;
    decltype(&::curl_multi_poll) multi_poll = nullptr;
    decltype(&::curl_multi_wakeup) multi_wakeup = nullptr;
    decltype(&::curl_multi_info_read) multi_info_read = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
};

// No request can be made: libcurl could not be loaded or set up. It is a
// transport failure of kind `unknown` to callers that classify those; its
// message says which library and why (the dynamic linker's reason), and never
// names a request.
class CurlLibraryUnavailable final : public HttpTransportError {
public:
    explicit CurlLibraryUnavailable(std::string reason);
    const char* what() const noexcept override { return reason_.what(); }

private:
    std::runtime_error reason_; // copying it never throws
};

// The process's libcurl (kCurlLibrarySoname), loaded and set up on the first
// call. Throws CurlLibraryUnavailable. Thread-safe.
const CurlLibrary& curlLibrary();

// Opens `soname` and resolves every entry point, without the global set-up
// and without remembering the result; for tests of the loading itself.
// Throws CurlLibraryUnavailable.
CurlLibrary loadCurlLibraryForTesting(const char* soname);

} // namespace tessory::platform
