#pragma once
// The size-limited strict JSON body decoder of the sharing wire, and the key
// check every strict record decoder runs first.
//
// decodeBody refuses a limit outside 1 ... 262144 and a longer body without
// reading it; then the body must be one JSON value (RFC 8259; an escaped lone
// surrogate is refused too) with nothing but white space after it, no value
// inside more than 24 containers, at most 20000 values in all (containers
// included, member names not) and no member name twice in one object (compared
// after escapes). Only then is the record decoded from it. Every failure,
// whatever its kind, becomes SharingError(invalidData): nothing about where or
// why a body failed leaves the decoder. The tree it reads is wiped before it is
// released, as bodies may carry credentials.
//
// A record decoder is `static Record decodeJson(const platform::JsonValueReader&)`,
// throwing whatever it likes. Pure: safe from any thread at once.

#include "TessorySharingWire/errors/SharingError.hpp"

#include "TessoryPlatform/base/Bytes.hpp"

#include <concepts>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace tessory::platform {
class JsonValueReader;
}

namespace tessory::sharing {

template <class Record>
concept SharingJsonDecodable = requires(const platform::JsonValueReader& value) {
    { Record::decodeJson(value) } -> std::same_as<Record>;
};

namespace SharingWire {

inline constexpr std::size_t kMaximumBodyBytes = 262'144;
inline constexpr std::size_t kMaximumBodyDepth = 24;
inline constexpr std::size_t kMaximumBodyValues = 20'000;

// Checks and reads the body, then hands its value to `decode`.
void decodeBodyWith(platform::ByteView body, std::size_t maximumBytes,
                    const std::function<void(const platform::JsonValueReader&)>& decode);

template <SharingJsonDecodable Record>
Record decodeBody(platform::ByteView body, std::size_t maximumBytes) {
    std::optional<Record> record;
    decodeBodyWith(body, maximumBytes,
                   [&record](const platform::JsonValueReader& value) { record.emplace(Record::decodeJson(value)); });
    return std::move(*record);
}

} // namespace SharingWire

// Refuses (invalidData) an object with a member outside `allowed`; a value that
// is no object fails with the reader's own error. Missing members are left to
// the record decoder, which reads each one it needs.
void sharingKeys(const platform::JsonValueReader& value, std::span<const std::string_view> allowed);
void sharingKeys(const platform::JsonValueReader& value, std::initializer_list<std::string_view> allowed);

} // namespace tessory::sharing
