#pragma once
// UUIDs as the records store them: 16 bytes, written in the canonical upper-case
// 8-4-4-4-12 form. Value type, hashable, thread-compatible.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tessory::platform {

class Uuid {
public:
    using Storage = std::array<std::uint8_t, 16>;

    constexpr Uuid() noexcept = default;
    explicit constexpr Uuid(const Storage& bytes) noexcept : bytes_(bytes) {}

    // A random version-4 UUID from the secure generator.
    static Uuid random();

    // Reads the 8-4-4-4-12 form in either case.
    static std::optional<Uuid> parse(std::string_view text) noexcept;
    // Reads only the canonical form: upper-case hexadecimal digits.
    static std::optional<Uuid> parseCanonical(std::string_view text) noexcept;

    // Upper case, 36 characters.
    std::string uuidString() const;
    std::string lowercaseString() const;

    const Storage& bytes() const noexcept { return bytes_; }

    friend constexpr bool operator==(const Uuid&, const Uuid&) noexcept = default;
    friend constexpr auto operator<=>(const Uuid&, const Uuid&) noexcept = default;

private:
    Storage bytes_{};
};

} // namespace tessory::platform

template <>
struct std::hash<tessory::platform::Uuid> {
    std::size_t operator()(const tessory::platform::Uuid& uuid) const noexcept;
};
