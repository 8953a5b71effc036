/*
 * Turns a Content-Length value into a byte count, with -1 standing for absent and unreadable
 * alike.
 */
#include "TessoryPlatform/http/HttpResponse.hpp"

#include <charconv>

namespace tessory::platform {

std::int64_t parseContentLength(std::string_view value) noexcept {
    const auto isBlank = [](char character) { return character == ' ' || character == '\t'; };
    while (!value.empty() && isBlank(value.front())) value.remove_prefix(1);
    while (!value.empty() && isBlank(value.back())) value.remove_suffix(1);
    if (value.empty()) return -1;
    // `from_chars` would take a leading minus, so "-5" is refused here; a number past the 63-bit
    // range is left to its error code.
    for (const char character : value) {
        if (character < '0' || character > '9') return -1;
    }
    std::int64_t length = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
    if (error != std::errc() || end != value.data() + value.size()) return -1;
    return length;
}

std::int64_t HttpResponse::expectedContentLength() const {
    // Repeated fields arrive merged, so "5, 5" fails on the comma and gives -1.
    const auto declared = headers.value("Content-Length");
    return declared ? parseContentLength(*declared) : -1;
}

} // namespace tessory::platform
