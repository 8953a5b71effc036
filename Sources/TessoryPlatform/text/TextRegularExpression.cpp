/*
 * Compiles a pattern once into an ICU object and runs it against UTF-8 text. Each call builds its
 * own short-lived matcher from the shared pattern, so match state never lives in the expression.
 * Searches run directly on the caller's bytes and report byte offsets, while replacement goes
 * through UTF-16 strings because it returns text, not positions. ICU reports failure through a
 * status value, which is turned into an exception before a result is returned.
 */
#include "TessoryPlatform/text/TextRegularExpression.hpp"

#include "TessoryPlatform/text/Text.hpp"
#include "TessoryPlatform/text/TextIcu.hpp"

#include <unicode/regex.h>
#include <unicode/utext.h>

#include <stdexcept>

namespace tessory::platform {

// Defined here so that the header needs no ICU types.
struct RegularExpression::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

uint32_t icuFlags(const RegularExpressionOptions& options) {
    uint32_t flags = 0;
    if (options.caseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
    if (options.allowCommentsAndWhitespace) flags |= UREGEX_COMMENTS;
    if (options.dotMatchesLineSeparators) flags |= UREGEX_DOTALL;
    if (options.anchorsMatchLines) flags |= UREGEX_MULTILINE;
    return flags;
}

// A matcher over the UTF-8 text itself, so ICU's native indices are byte offsets.
class Utf8Matcher {
public:
    // The bytes are not copied, so the text must outlive the matcher. Validation comes first
    // because ICU would read ill-formed bytes as U+FFFD instead of failing.
    Utf8Matcher(const icu::RegexPattern& pattern, std::string_view text) {
        requireValidUtf8(text);
        UErrorCode status = U_ZERO_ERROR;
        text_ = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
        icu_support::check(status, "open text");
        matcher_.reset(pattern.matcher(status));
        icu_support::check(status, "create matcher");
        matcher_->reset(text_);
    }
    ~Utf8Matcher() {
        // The matcher must go before the text it reads. Members are destroyed only after this
        // body, so without the explicit reset the text would be closed first.
        matcher_.reset();
        utext_close(text_);
    }
    Utf8Matcher(const Utf8Matcher&) = delete;
    Utf8Matcher& operator=(const Utf8Matcher&) = delete;

    icu::RegexMatcher& operator*() { return *matcher_; }
    icu::RegexMatcher* operator->() { return matcher_.get(); }

    RegularExpressionMatch currentMatch() {
        // ICU calls do nothing once the status holds a failure, so the single check at the end
        // covers every read below.
        UErrorCode status = U_ZERO_ERROR;
        RegularExpressionMatch match;
        match.range = {offset(matcher_->start64(status)), offset(matcher_->end64(status))};
        const int32_t count = matcher_->groupCount();
        match.groups.reserve(static_cast<std::size_t>(count));
        for (int32_t group = 1; group <= count; ++group) {
            const int64_t begin = matcher_->start64(group, status);
            const int64_t end = matcher_->end64(group, status);
            // ICU gives -1 for a group that took no part. For "(a)|(b)" on "b", groups[0] is empty
            // and groups[1] is 0 to 1.
            if (begin < 0) {
                match.groups.emplace_back();
            } else {
                match.groups.emplace_back(TextRange{offset(begin), offset(end)});
            }
        }
        icu_support::check(status, "read match");
        return match;
    }

private:
    static std::size_t offset(int64_t native) { return static_cast<std::size_t>(native); }

    UText* text_ = nullptr;
    std::unique_ptr<icu::RegexMatcher> matcher_;
};

} // namespace

RegularExpression::RegularExpression(std::string_view pattern, RegularExpressionOptions options)
    : compiled_(std::make_unique<Compiled>()) {
    const icu::UnicodeString source = icu_support::fromUtf8(pattern);
    UParseError parseError{};
    UErrorCode status = U_ZERO_ERROR;
    compiled_->pattern.reset(icu::RegexPattern::compile(source, icuFlags(options), parseError, status));
    if (U_FAILURE(status)) {
        throw TextError(TextError::Case::invalidPattern,
                        std::string("regular expression does not compile: ") + u_errorName(status));
    }
}

// Defaulted here, where Compiled is complete, as unique_ptr needs that to delete it.
RegularExpression::~RegularExpression() = default;
// A moved-from expression holds null: only destroy it or assign to it.
RegularExpression::RegularExpression(RegularExpression&&) noexcept = default;
RegularExpression& RegularExpression::operator=(RegularExpression&&) noexcept = default;

std::size_t RegularExpression::captureGroupCount() const {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->pattern->matcher(status));
    icu_support::check(status, "create matcher");
    return static_cast<std::size_t>(matcher->groupCount());
}

bool RegularExpression::matchesEntirely(std::string_view text) const {
    Utf8Matcher matcher(*compiled_->pattern, text);
    UErrorCode status = U_ZERO_ERROR;
    // Alternatives are retried until one reaches the end, so "a|ab" matches all of "ab".
    const bool matched = matcher->matches(status);
    icu_support::check(status, "match");
    return matched;
}

std::optional<RegularExpressionMatch> RegularExpression::firstMatch(std::string_view text, std::size_t from) const {
    // Continuation bytes have the form 10xxxxxx. In "é" (C3 A9) offset 1 is refused, while offset
    // 2, the end, is allowed and can still yield an empty match.
    if (from > text.size() || (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80)) {
        throw std::out_of_range("search start is not a code point boundary");
    }
    Utf8Matcher matcher(*compiled_->pattern, text);
    UErrorCode status = U_ZERO_ERROR;
    const bool found = matcher->find(static_cast<int64_t>(from), status);
    icu_support::check(status, "search");
    if (!found) return std::nullopt;
    return matcher.currentMatch();
}

std::vector<RegularExpressionMatch> RegularExpression::allMatches(std::string_view text) const {
    Utf8Matcher matcher(*compiled_->pattern, text);
    std::vector<RegularExpressionMatch> matches;
    UErrorCode status = U_ZERO_ERROR;
    while (matcher->find(status)) matches.push_back(matcher.currentMatch());
    // A failure also makes find return false, so only this check tells an error from the end of
    // the matches.
    icu_support::check(status, "search");
    return matches;
}

std::string RegularExpression::replacingMatches(std::string_view text, std::string_view replacementTemplate) const {
    // The matcher refers to this string without copying it, so it must stay alive until the
    // replacement is done.
    const icu::UnicodeString input = icu_support::fromUtf8(text);
    const icu::UnicodeString replacement = icu_support::fromUtf8(replacementTemplate);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->pattern->matcher(input, status));
    icu_support::check(status, "create matcher");
    const icu::UnicodeString output = matcher->replaceAll(replacement, status);
    icu_support::check(status, "replace matches");
    return icu_support::toUtf8(output);
}

} // namespace tessory::platform
