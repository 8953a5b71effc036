#pragma once
// How the collaboration records compare: a text equals another when the two
// are canonically equivalent (the same characters, however composed), lists
// compare element by element in order, everything else by value.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::collaboration {

bool sameText(std::string_view left, std::string_view right);

namespace textequality {

inline bool same(const std::string& left, const std::string& right) { return sameText(left, right); }
template <class T> bool same(const T& left, const T& right) { return left == right; }
template <class T> bool same(const std::optional<T>& left, const std::optional<T>& right) {
    return left.has_value() == right.has_value() && (!left || same(*left, *right));
}
template <class T> bool same(const std::vector<T>& left, const std::vector<T>& right) {
    if (left.size() != right.size()) return false;
    for (std::size_t index = 0; index < left.size(); ++index)
        if (!same(left[index], right[index])) return false;
    return true;
}
template <class Record, class... Fields>
bool sameFields(const Record& left, const Record& right, Fields Record::*... fields) {
    return (same(left.*fields, right.*fields) && ...);
}

} // namespace textequality
} // namespace tessory::collaboration
