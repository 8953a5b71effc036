#pragma once
// ICU regular expressions on UTF-8 text (the syntax and semantics of
// NSRegularExpression, which is ICU's). std::regex is never used: it has no
// Unicode semantics and its speed varies wildly between libraries.
//
// Offsets in results are byte offsets into the UTF-8 text that was searched,
// always on code point boundaries. Pattern, text and replacement template must
// be valid UTF-8, else TextError(invalidUtf8); a pattern that does not compile
// throws TextError(invalidPattern) (the message names ICU's error, never the
// pattern).
// Thread-safety: a compiled expression is immutable; any number of threads may
// use one at once.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::platform {

struct RegularExpressionOptions {
    bool caseInsensitive = false;
    bool allowCommentsAndWhitespace = false; // white space and #-comments in the pattern are ignored
    bool dotMatchesLineSeparators = false;
    bool anchorsMatchLines = false; // ^ and $ match at every line
};

struct TextRange {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string_view in(std::string_view text) const { return text.substr(begin, end - begin); }
    bool operator==(const TextRange&) const = default;
};

struct RegularExpressionMatch {
    TextRange range;
    // Capture groups 1 ... n; a group that took no part in the match is empty.
    std::vector<std::optional<TextRange>> groups;
};

class RegularExpression {
public:
    explicit RegularExpression(std::string_view pattern, RegularExpressionOptions options = {});
    ~RegularExpression();
    RegularExpression(RegularExpression&&) noexcept;
    RegularExpression& operator=(RegularExpression&&) noexcept;

    std::size_t captureGroupCount() const;

    // The whole text matches the pattern.
    bool matchesEntirely(std::string_view text) const;
    bool containsMatch(std::string_view text) const { return firstMatch(text).has_value(); }
    // First match starting at or after `from`.
    // Requires: `from` is at most the text's size and on a code point boundary
    // (else std::out_of_range).
    std::optional<RegularExpressionMatch> firstMatch(std::string_view text, std::size_t from = 0) const;
    std::vector<RegularExpressionMatch> allMatches(std::string_view text) const;
    // Replaces every match; the template may use $0 ... $n and ${name}, with
    // "\" escaping "$" and "\" (NSRegularExpression's template syntax).
    std::string replacingMatches(std::string_view text, std::string_view replacementTemplate) const;

private:
    struct Compiled;
    std::unique_ptr<Compiled> compiled_;
};

} // namespace tessory::platform
