// What discovery does with a property list libplist has read. libplist itself
// is the system's uninstrumented library, so fuzzing its parser here sees
// almost none of our code; instead the input describes a tree (nested
// dictionaries and arrays, the two keys discovery reads among others, strings
// of arbitrary bytes, numbers, dates, data) that is built with libplist and
// handed to our reader. Beyond not crashing: a reading yields well-formed
// UTF-8 without a NUL, taken from the string nodes under the two keys, and
// nothing when the identifier is not such a string.

#include "TessoryCodexIntegration/discovery/CodexHostPropertyList.hpp"

#include "TessoryPlatform/text/Text.hpp"

#include <fuzzer/FuzzedDataProvider.h>
#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr int kDeepest = 4;

struct PlistFree {
    void operator()(plist_t node) const noexcept { plist_free(node); }
};

std::string key(FuzzedDataProvider& input) {
    switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0:
        return "CFBundleIdentifier";
    case 1:
        return "CFBundleShortVersionString";
    default:
        return input.ConsumeRandomLengthString(64);
    }
}

plist_t node(FuzzedDataProvider& input, int depth) {
    const int kind = input.ConsumeIntegralInRange(0, depth >= kDeepest ? 5 : 7);
    switch (kind) {
    case 0:
        return plist_new_string(input.ConsumeRandomLengthString(256).c_str());
    case 1:
        return plist_new_uint(input.ConsumeIntegral<std::uint64_t>());
    case 2:
        return plist_new_bool(input.ConsumeBool() ? 1 : 0);
    case 3:
        return plist_new_real(input.ConsumeFloatingPoint<double>());
    case 4: {
        const auto bytes = input.ConsumeRandomLengthString(64);
        return plist_new_data(bytes.data(), bytes.size());
    }
    case 5:
        return plist_new_date(input.ConsumeIntegral<std::int32_t>(), input.ConsumeIntegral<std::int32_t>());
    case 6: {
        plist_t array = plist_new_array();
        const int count = input.ConsumeIntegralInRange(0, 4);
        for (int index = 0; index < count; ++index) plist_array_append_item(array, node(input, depth + 1));
        return array;
    }
    default: {
        plist_t dictionary = plist_new_dict();
        const int count = input.ConsumeIntegralInRange(0, 6);
        for (int index = 0; index < count; ++index) {
            const auto name = key(input);
            plist_dict_set_item(dictionary, name.c_str(), node(input, depth + 1));
        }
        return dictionary;
    }
    }
}

// The text of a string node, as the reader must have taken it.
std::optional<std::string> stringAt(plist_t dictionary, const char* name) {
    const plist_t item = plist_dict_get_item(dictionary, name);
    if (item == nullptr || plist_get_node_type(item) != PLIST_STRING) return std::nullopt;
    std::uint64_t length = 0;
    const char* raw = plist_get_string_ptr(item, &length);
    return std::string(raw, static_cast<std::size_t>(length));
}

bool wellFormed(const std::string& text) {
    return text.find('\0') == std::string::npos && tessory::platform::isValidUtf8(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessory;
    if (size > 65'536) return 0;
    FuzzedDataProvider input(data, size);
    const std::unique_ptr<void, PlistFree> root(input.ConsumeBool() ? node(input, 0) : plist_new_dict());
    if (plist_get_node_type(root.get()) == PLIST_DICT) {
        while (input.remaining_bytes() > 0 && plist_dict_get_size(root.get()) < 16) {
            const auto name = key(input);
            plist_dict_set_item(root.get(), name.c_str(), node(input, 1));
        }
    }
    const auto info = codexintegration::hostBundleInfoFromPropertyList(root.get());
    const bool dictionary = plist_get_node_type(root.get()) == PLIST_DICT && plist_dict_get_size(root.get()) > 0;
    const auto identifier = dictionary ? stringAt(root.get(), "CFBundleIdentifier") : std::nullopt;
    if (!identifier || !wellFormed(*identifier)) {
        if (info) std::abort();
        return 0;
    }
    if (!info || info->bundleIdentifier != *identifier) std::abort();
    const auto version = stringAt(root.get(), "CFBundleShortVersionString");
    const bool versionTaken = version && wellFormed(*version);
    if (info->shortVersion.has_value() != versionTaken) std::abort();
    if (versionTaken && *info->shortVersion != *version) std::abort();
    return 0;
}
