#pragma once
// The validated key that makes a repeated append a duplicate instead of an
// error. Valid: not empty, at most 512 UTF-8 bytes, printable ASCII only
// (U+0021 to U+007E), neither "/" nor "\". Stored unchanged, never trimmed.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tessory::foundation {

class IdempotencyKey {
public:
    static constexpr std::size_t kMaximumBytes = 512;

    // Throws FoundationValidationError::invalidIdentifier(text as passed).
    static IdempotencyKey validating(std::string_view text);

    // For values that already passed validation. Requires: a valid key
    // (a text that is not throws std::invalid_argument).
    explicit IdempotencyKey(std::string_view rawValue);

    const std::string& rawValue() const noexcept { return rawValue_; }

    friend bool operator==(const IdempotencyKey&, const IdempotencyKey&) = default;

private:
    struct Validated {};
    IdempotencyKey(Validated, std::string text) : rawValue_(std::move(text)) {}
    std::string rawValue_;
};

// The stream of a task's events. Same character rule, at most 192 bytes.
class FoundationEventStreamID {
public:
    static constexpr std::size_t kMaximumBytes = 192;

    // Throws FoundationValidationError::invalidIdentifier(text as passed).
    static FoundationEventStreamID validating(std::string_view text);
    // "legacy-task:" + the task identifier; throws like validating.
    static FoundationEventStreamID legacy(std::string_view taskID);

    // Requires: a valid stream identifier (else std::invalid_argument).
    explicit FoundationEventStreamID(std::string_view rawValue);

    const std::string& rawValue() const noexcept { return rawValue_; }

    friend bool operator==(const FoundationEventStreamID&, const FoundationEventStreamID&) = default;

private:
    struct Validated {};
    FoundationEventStreamID(Validated, std::string text) : rawValue_(std::move(text)) {}
    std::string rawValue_;
};

} // namespace tessory::foundation

template <>
struct std::hash<tessory::foundation::IdempotencyKey> {
    std::size_t operator()(const tessory::foundation::IdempotencyKey& key) const noexcept {
        return std::hash<std::string>{}(key.rawValue());
    }
};

template <>
struct std::hash<tessory::foundation::FoundationEventStreamID> {
    std::size_t operator()(const tessory::foundation::FoundationEventStreamID& stream) const noexcept {
        return std::hash<std::string>{}(stream.rawValue());
    }
};
