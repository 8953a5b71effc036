#include "TessoryPlatform/text/TextSearch.hpp"

#include "TessoryPlatform/text/Text.hpp"
#include "TessoryPlatform/text/TextIcu.hpp"

#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/usearch.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace tessory::platform {

namespace {

struct CollatorCloser {
    void operator()(UCollator* collator) const noexcept { ucol_close(collator); }
};
struct SearchCloser {
    void operator()(UStringSearch* search) const noexcept { usearch_close(search); }
};
using CollatorHandle = std::unique_ptr<UCollator, CollatorCloser>;

UCollationStrength icuStrength(CollationStrength strength) {
    switch (strength) {
    case CollationStrength::primary: return UCOL_PRIMARY;
    case CollationStrength::secondary: return UCOL_SECONDARY;
    case CollationStrength::tertiary: return UCOL_TERTIARY;
    }
    return UCOL_TERTIARY;
}

// Opening a collator loads locale data, so each thread keeps the ones it used.
UCollator* collatorFor(std::string_view localeIdentifier, CollationStrength strength) {
    thread_local std::map<std::pair<std::string, CollationStrength>, CollatorHandle> collators;
    std::string locale = localeIdentifier.empty() ? std::string(uloc_getDefault()) : std::string(localeIdentifier);
    // A process started with LANG=C or POSIX gets ICU's en_US_POSIX, whose
    // collation orders code points and so tells case apart at every strength.
    // The user asked for no particular language: search with the root rules.
    if (localeIdentifier.empty() && locale.rfind("en_US_POSIX", 0) == 0) locale = "root";
    auto key = std::make_pair(std::move(locale), strength);
    if (auto found = collators.find(key); found != collators.end()) return found->second.get();

    UErrorCode status = U_ZERO_ERROR;
    CollatorHandle collator(ucol_open(key.first.c_str(), &status));
    icu_support::check(status, "open collator");
    ucol_setStrength(collator.get(), icuStrength(strength));
    // Canonically equivalent spellings must compare equal whatever the locale's default.
    ucol_setAttribute(collator.get(), UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    icu_support::check(status, "configure collator");
    return collators.emplace(std::move(key), std::move(collator)).first->second.get();
}

// Tab, line feed and printable ASCII. Under the root rules each of these is one
// character with one collation element of its own, never ignorable, never part
// of a contraction, and a character boundary lies between any two of them (a
// carriage return is left out: CR LF is one character). So on texts made only
// of them a collation search is a substring search on folded bytes.
bool isPlainByte(char byte) noexcept {
    const auto value = static_cast<unsigned char>(byte);
    return value == '\t' || value == '\n' || (value >= 0x20 && value <= 0x7E);
}

bool isPlainText(std::string_view text) noexcept { return std::ranges::all_of(text, isPlainByte); }

// Case counts only at the tertiary strength; for plain bytes nothing else differs.
char folded(char byte, CollationStrength strength) noexcept {
    if (strength == CollationStrength::tertiary || byte < 'A' || byte > 'Z') return byte;
    return static_cast<char>(byte - 'A' + 'a');
}

// Whether the collator orders plain bytes by the root rules: no tailoring, and
// none of the attributes that change what counts as equal (ignored punctuation,
// a case level, numeric digit runs) set.
bool usesRootRulesForPlainText(const UCollator* collator) {
    int32_t rulesLength = 0;
    ucol_getRules(collator, &rulesLength);
    if (rulesLength != 0) return false;
    UErrorCode status = U_ZERO_ERROR;
    const bool plain = ucol_getAttribute(collator, UCOL_ALTERNATE_HANDLING, &status) == UCOL_NON_IGNORABLE &&
        ucol_getAttribute(collator, UCOL_CASE_LEVEL, &status) == UCOL_OFF &&
        ucol_getAttribute(collator, UCOL_NUMERIC_COLLATION, &status) == UCOL_OFF;
    return U_SUCCESS(status) && plain;
}

} // namespace

bool localizedContains(std::string_view text, std::string_view needle, CollationStrength strength,
                       std::string_view localeIdentifier) {
    const icu::UnicodeString haystack = icu_support::fromUtf8(text);
    const icu::UnicodeString pattern = icu_support::fromUtf8(needle);
    if (pattern.isEmpty() || haystack.isEmpty()) return false;

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UStringSearch, SearchCloser> search(
        usearch_openFromCollator(pattern.getBuffer(), pattern.length(), haystack.getBuffer(), haystack.length(),
                                 collatorFor(localeIdentifier, strength), nullptr, &status));
    icu_support::check(status, "open collation search");
    const int32_t position = usearch_first(search.get(), &status);
    icu_support::check(status, "collation search");
    return position != USEARCH_DONE;
}

struct LocalizedSearchPattern::Search {
    icu::UnicodeString pattern;
    icu::UnicodeString text;
    CollatorHandle collator; // its own: the pattern may outlive the thread that made it
    std::unique_ptr<UStringSearch, SearchCloser> search;
    // Set when the needle is plain text and the collator uses the root rules:
    // the folded needle, looked for in the folded bytes of plain texts.
    std::optional<std::string> plainNeedle;
    std::string plainText;
    CollationStrength strength = CollationStrength::primary;

    std::string_view fold(std::string_view bytes, std::string& into) const {
        into.resize(bytes.size());
        std::ranges::transform(bytes, into.begin(), [this](char byte) { return folded(byte, strength); });
        return into;
    }

    ~Search() {
        search.reset(); // before the collator it was opened from
    }
};

LocalizedSearchPattern::LocalizedSearchPattern(std::string_view needle, CollationStrength strength,
                                               std::string_view localeIdentifier)
    : search_(std::make_unique<Search>()) {
    search_->pattern = icu_support::fromUtf8(needle);
    if (search_->pattern.isEmpty()) return;
    UErrorCode status = U_ZERO_ERROR;
    search_->collator.reset(ucol_clone(collatorFor(localeIdentifier, strength), &status));
    icu_support::check(status, "clone collator");
    // ICU needs some text to open on; the pattern serves until the first real one.
    search_->text = search_->pattern;
    search_->search.reset(usearch_openFromCollator(search_->pattern.getBuffer(), search_->pattern.length(),
                                                   search_->text.getBuffer(), search_->text.length(),
                                                   search_->collator.get(), nullptr, &status));
    icu_support::check(status, "open collation search");
    search_->strength = strength;
    if (isPlainText(needle) && usesRootRulesForPlainText(search_->collator.get())) {
        std::string foldedNeedle;
        search_->fold(needle, foldedNeedle);
        search_->plainNeedle = std::move(foldedNeedle);
    }
}

LocalizedSearchPattern::~LocalizedSearchPattern() = default;

bool LocalizedSearchPattern::foundIn(std::string_view text) {
    if (search_->plainNeedle && isPlainText(text)) {
        const std::string_view haystack = search_->fold(text, search_->plainText);
        const std::string& needle = *search_->plainNeedle;
        return !haystack.empty() && ::memmem(haystack.data(), haystack.size(), needle.data(), needle.size()) != nullptr;
    }
    // The buffer must outlive its use by the search, so it is kept in the object.
    search_->text = icu_support::fromUtf8(text);
    if (!search_->search || search_->text.isEmpty()) return false;
    UErrorCode status = U_ZERO_ERROR;
    usearch_setText(search_->search.get(), search_->text.getBuffer(), search_->text.length(), &status);
    icu_support::check(status, "collation search text");
    const int32_t position = usearch_first(search_->search.get(), &status);
    icu_support::check(status, "collation search");
    return position != USEARCH_DONE;
}

} // namespace tessory::platform
