#pragma once
// The strict JSON reader for records and every text that can carry credentials.
//
// Accepts exactly RFC 8259 JSON text in UTF-8 and builds an nlohmann::json tree:
//   - no byte-order mark, no comments, no trailing commas, no NaN/Infinity, no
//     leading zeros, no unescaped control characters, no lone surrogate escapes,
//     no invalid UTF-8 anywhere, nothing but white space after the value;
//   - a member name twice in one object is refused (compared after escapes are
//     decoded; optionally after NFC, so canonically equivalent names collide);
//   - the text is refused above `maximumBytes`, a value inside more than
//     `maximumDepth` containers is refused (the top-level value is at depth 0),
//     and so is a text of more than `maximumValues` values (every value counts
//     once, containers included; member names do not);
//   - numbers keep their kind: an integer token is an unsigned (>= 0) or signed
//     64-bit integer when it fits, otherwise the nearest double; a token with a
//     fraction or exponent is a double, and so is "-0" (the double -0.0, so the
//     writer's output reads back bit for bit). A magnitude beyond the double range is
//     refused; one below it reads as zero. true/false and null stay themselves.
// Errors are JsonReadError with the coding path of the offending value; the text
// is never copied into them. Thread-safe: no shared state.

#include "TessoryPlatform/json/JsonReadError.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <string_view>

namespace tessory::platform {

struct StrictJsonOptions {
    std::size_t maximumBytes = 1'048'576;
    // Capped at kMaximumReadDepth, which bounds the reader's recursion.
    std::size_t maximumDepth = 64;
    // Bounds the tree a small text can make: "[1,1,1,...]" is two bytes a value.
    std::size_t maximumValues = static_cast<std::size_t>(-1);
    // Compare member names after NFC normalisation (names compared as text).
    bool duplicateKeysAfterNfc = false;
    // RFC 8259 allows a scalar at the top; some documents require an object or array.
    bool allowScalarTopLevel = true;
    // Judge a malformed number or literal only after the whole text passed the
    // structural checks (size, nesting, duplicate names, strings): a bare token
    // runs to the next white space, ",", "]" or "}", and the first bad one is
    // reported at the end unless a structural fault comes first. For readers whose
    // error order must put structure before token content.
    bool deferTokenErrors = false;
};

inline constexpr std::size_t kMaximumReadDepth = 512;

// Throws JsonReadError.
nlohmann::json parseStrictJson(std::string_view text, const StrictJsonOptions& limits = {});

} // namespace tessory::platform
