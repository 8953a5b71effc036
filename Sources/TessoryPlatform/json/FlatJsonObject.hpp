#pragma once
// A quick read of the JSON objects this program writes itself on hot paths:
// one level of members whose values are strings, integers or Booleans, in the
// canonical form (no white space; no escape but "\/"; ASCII only). Building no
// tree, it costs a fraction of the strict reader.
//
// It accepts only texts the strict reader accepts, with the same values; any
// other text, valid or not, gives nullopt, and the caller then reads it with
// parseStrictJson, which accepts more and says what is wrong. So the quick
// read never decides that a text is bad.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessory::platform {

class FlatJsonObject {
public:
    static constexpr std::size_t kMaximumMembers = 16;

    // nullopt unless `text` is such an object with at most `maximumMembers`
    // (and kMaximumMembers) members, all names distinct.
    static std::optional<FlatJsonObject> scan(std::string_view text, std::size_t maximumMembers = kMaximumMembers);

    bool contains(std::string_view name) const noexcept { return find(name) != nullptr; }
    // nullopt when the member is missing or of another kind.
    std::optional<std::string> string(std::string_view name) const;
    // The same value into `value` (its bytes reused); false where string gives nullopt.
    bool stringInto(std::string_view name, std::string& value) const;
    std::optional<std::int64_t> integer(std::string_view name) const;
    std::optional<bool> boolean(std::string_view name) const;
    // Whether every member's name is one of `names`.
    bool namesWithin(std::span<const std::string_view> names) const;

private:
    enum class Kind { string, integer, boolean };
    struct Member {
        std::string_view name;
        Kind kind;
        std::string_view raw; // a string's bytes between the quotes, escapes kept
        std::int64_t integer = 0;
        bool boolean = false;
    };
    const Member* find(std::string_view name) const noexcept;

    // Held in place: a quick read allocates nothing of its own.
    std::array<Member, kMaximumMembers> members_{};
    std::size_t count_ = 0;
    std::span<const Member> members() const noexcept { return {members_.data(), count_}; }
};

} // namespace tessory::platform
