#pragma once
// A Codex command-line version of exactly three numbers ("0.46.0"), the form
// the inventory compares against the published latest version.
//
// Accepted text: three pieces joined by ".", each 1 to 5 ASCII digits, no
// leading zero in a piece longer than one digit. Nothing else: no "v", no
// pre-release or build suffix, no white space, no two or four parts.
// Ordered number by number, major first (0.9.0 < 0.10.0). Immutable; any thread.

#include <array>
#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace tessory::app {

class CodexCLIVersion {
public:
    static std::optional<CodexCLIVersion> parse(std::string_view text);
    CodexCLIVersion(int major, int minor, int patch) : numbers_{major, minor, patch} {}

    const std::array<int, 3>& numbers() const noexcept { return numbers_; }
    // The numbers joined by "."; parsing it gives the same version back.
    std::string description() const;

    friend auto operator<=>(const CodexCLIVersion&, const CodexCLIVersion&) = default;
    friend bool operator==(const CodexCLIVersion&, const CodexCLIVersion&) = default;

private:
    std::array<int, 3> numbers_;
};

} // namespace tessory::app
