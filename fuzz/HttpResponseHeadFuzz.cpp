// Feeds arbitrary bytes, split at line feeds, to the reading of a response
// head, as libcurl hands over a server's lines. Nothing may crash; the
// status is a three-digit code or 0, every field has a name without a colon
// that reads back its own value, a declared length reads as a length or as
// none, and a head is refused exactly when its lines pass the bound.

#include "TessoryPlatform/http/HttpResponse.hpp"
#include "TessoryPlatform/http/HttpResponseHead.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessory::platform;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    HttpResponseHead head;
    std::size_t fed = 0;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const auto line = rest.substr(0, end == std::string_view::npos ? rest.size() : end + 1);
        rest.remove_prefix(line.size());
        fed += line.size();
        const auto taken = head.take(line);
        if ((taken == HttpResponseHead::Line::tooLarge) != (fed > HttpResponseHead::kMaximumBytes)) std::abort();
        if (taken == HttpResponseHead::Line::tooLarge) {
            if (!head.tooLarge()) std::abort();
            break;
        }
        if ((taken == HttpResponseHead::Line::inHead) == head.complete()) std::abort();
    }
    if (head.status() < 0 || head.status() > 999) std::abort();
    for (const auto& field : head.headers().fields()) {
        if (field.name.empty() || field.name.find(':') != std::string::npos) std::abort();
        if (head.headers().value(field.name) != field.value) std::abort();
        if (parseContentLength(field.value) < -1) std::abort();
    }
    return 0;
}
