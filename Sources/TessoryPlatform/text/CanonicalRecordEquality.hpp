#pragma once
// Records compared as their texts are meant: a text equals another when the
// two are canonically equivalent (the same characters, however composed),
// lists compare element by element in order, maps keyed by text by their keys
// read the same way, everything else by value. A record's own equality is
// `sameFields` over its fields.

#include "TessoryPlatform/text/Text.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessory::platform::canonicalequality {

inline bool same(const std::string& left, const std::string& right) {
    return left == right || canonicallyEquivalent(left, right);
}
template <class T> bool same(const T& left, const T& right) { return left == right; }
// Declared before any is defined, so that each finds the others inside it.
template <class T> bool same(const std::optional<T>& left, const std::optional<T>& right);
template <class T> bool same(const std::vector<T>& left, const std::vector<T>& right);
template <class V> bool same(const std::map<std::string, V>& left, const std::map<std::string, V>& right);

template <class T> bool same(const std::optional<T>& left, const std::optional<T>& right) {
    return left.has_value() == right.has_value() && (!left || same(*left, *right));
}
template <class T> bool same(const std::vector<T>& left, const std::vector<T>& right) {
    if (left.size() != right.size()) return false;
    for (std::size_t index = 0; index < left.size(); ++index)
        if (!same(left[index], right[index])) return false;
    return true;
}
// Two keys that compose to the same text make a map equal to no other.
template <class V> bool same(const std::map<std::string, V>& left, const std::map<std::string, V>& right) {
    if (left == right) return true;
    const auto composed = [](const std::map<std::string, V>& entries) {
        std::map<std::string, const V*> keyed;
        for (const auto& [key, value] : entries)
            if (!keyed.emplace(toNFC(key), &value).second) return std::optional<decltype(keyed)>{};
        return std::optional{keyed};
    };
    const auto a = composed(left);
    const auto b = composed(right);
    if (!a || !b || a->size() != b->size()) return false;
    for (auto at = a->begin(), other = b->begin(); at != a->end(); ++at, ++other)
        if (at->first != other->first || !same(*at->second, *other->second)) return false;
    return true;
}
template <class Record, class... Fields>
bool sameFields(const Record& left, const Record& right, Fields Record::*... fields) {
    return (same(left.*fields, right.*fields) && ...);
}

} // namespace tessory::platform::canonicalequality
