#pragma once
// The one canonical byte form of the records that carry Codex credentials and
// account bindings, by which they are compared (`same`), stored (keychain item
// data) and fingerprinted (`digest`).
//
// The bytes are the value's JSON written by the platform's canonical writer:
// compact, keys sorted by UTF-8 bytes at every depth, array elements in their
// own order, "/" escaped, raw UTF-8, integral numbers without a fraction and
// others in the shortest exact form, dates as seconds since 2001-01-01 with
// their fraction, UUIDs in upper case. An absent optional at the top is the
// literal null. Digests are stored inside durable records and compared with
// fresh ones later, so this form never changes.
//
// Accepted values: any record with a `toJson()` (ZudoRerazAccount and the
// import ledger's records), texts, JSON trees, and optionals, lists and
// text-keyed maps of those. A record that also has `appendCanonicalJson()`
// (the account and the recovery record, whose tokens make their trees costly)
// is written straight from its fields into the same bytes its tree gives. A
// caller that needs one fingerprint over several records digests each, puts
// the digests in a fixed order and digests that list of texts.
//
// Errors of the writer (platform::CanonicalJsonError: invalid UTF-8, a
// non-finite number) and of a record's own toJson() pass to the caller of
// bytes() and digest() unchanged; nothing partial is returned. same() never
// throws: a value that cannot be written is not the same as anything, itself
// included. Stateless; any thread.

#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tessory::app::ZudoRerazProtectedValue {

namespace detail {

template <class T>
concept Record = requires(const T& value) { value.toJson(); };

template <class T>
concept DirectRecord = Record<T> && requires(const T& value, std::string& out) { value.appendCanonicalJson(out); };

inline const nlohmann::ordered_json& tree(const nlohmann::ordered_json& value) { return value; }
inline const nlohmann::json& tree(const nlohmann::json& value) { return value; }
inline nlohmann::ordered_json tree(const std::string& text) { return text; }

// A record's tree is written as its toJson() gives it, of either JSON type:
// the writer sorts keys the same way for both, and a copy into the other type
// would cost as much as the writing.
template <Record T>
auto tree(const T& record) {
    return record.toJson();
}

template <class T>
nlohmann::ordered_json tree(const std::optional<T>& value) {
    return value ? nlohmann::ordered_json(tree(*value)) : nlohmann::ordered_json(nullptr);
}

template <class T>
nlohmann::ordered_json tree(const std::vector<T>& values) {
    auto list = nlohmann::ordered_json::array();
    for (const auto& value : values) list.push_back(nlohmann::ordered_json(tree(value)));
    return list;
}

template <class Map>
nlohmann::ordered_json mapTree(const Map& values) {
    auto object = nlohmann::ordered_json::object();
    for (const auto& [key, value] : values) object[key] = nlohmann::ordered_json(tree(value));
    return object;
}

template <class T>
nlohmann::ordered_json tree(const std::map<std::string, T>& values) {
    return mapTree(values);
}

template <class T>
nlohmann::ordered_json tree(const std::unordered_map<std::string, T>& values) {
    return mapTree(values);
}

} // namespace detail

// The canonical bytes.
template <class T>
std::string bytes(const T& value) {
    if constexpr (detail::DirectRecord<T>) {
        std::string out;
        value.appendCanonicalJson(out);
        return out;
    } else {
        return platform::canonicalJson(detail::tree(value));
    }
}

template <detail::DirectRecord T>
std::string bytes(const std::optional<T>& value) {
    return value ? bytes(*value) : std::string("null");
}

// SHA-256 of the canonical bytes as 64 lower-case hexadecimal digits.
template <class T>
std::string digest(const T& value) {
    if constexpr (detail::DirectRecord<T>) {
        return platform::sha256Hex(bytes(value));
    } else {
        return platform::hexLower(platform::canonicalJsonSha256(detail::tree(value)));
    }
}

// True exactly when both encode and their canonical bytes are equal.
template <class T>
bool same(const T& left, const T& right) noexcept {
    try {
        return bytes(left) == bytes(right);
    } catch (...) {
        return false;
    }
}

} // namespace tessory::app::ZudoRerazProtectedValue
