#pragma once
// Locale-aware substring search (Foundation's localized containment) through
// ICU collation search.
//
// The strength decides which differences count: primary ignores case and
// diacritics ("Cafe" is found in "CAFÉ"), secondary ignores case only,
// tertiary ignores neither. A match never splits a character, and canonically
// equivalent spellings ("é" precomposed or as "e" plus a combining accent)
// always match each other.
//
// The locale is an ICU locale identifier ("en_US", "tr"); an empty identifier
// means the process's current locale (ICU's default, from LANG / LC_ALL); a C
// or POSIX locale searches with the root collation rules, since ICU's POSIX
// rules would tell case apart at every strength.
// Text and needle must be valid UTF-8, else TextError(invalidUtf8). An empty
// needle is never contained, as with Foundation; callers that treat an empty
// query as "matches everything" say so themselves.
// Thread-safe: each thread keeps its own collators.

#include <memory>
#include <string>
#include <string_view>

namespace tessory::platform {

enum class CollationStrength { primary, secondary, tertiary };

bool localizedContains(std::string_view text, std::string_view needle, CollationStrength strength,
                       std::string_view localeIdentifier = {});

// localizedStandardContains: case and diacritics ignored.
inline bool localizedStandardContains(std::string_view text, std::string_view needle,
                                      std::string_view localeIdentifier = {}) {
    return localizedContains(text, needle, CollationStrength::primary, localeIdentifier);
}

// localizedCaseInsensitiveContains: case ignored, diacritics count.
inline bool localizedCaseInsensitiveContains(std::string_view text, std::string_view needle,
                                             std::string_view localeIdentifier = {}) {
    return localizedContains(text, needle, CollationStrength::secondary, localeIdentifier);
}

// One needle searched in many texts: the pattern is prepared once, so each
// text costs only its own search. Same answers as localizedContains with the
// same strength and locale. Not thread-safe: one thread at a time (it may
// move between threads; it keeps a collator of its own).
class LocalizedSearchPattern {
public:
    LocalizedSearchPattern(std::string_view needle, CollationStrength strength, std::string_view localeIdentifier = {});
    ~LocalizedSearchPattern();
    LocalizedSearchPattern(const LocalizedSearchPattern&) = delete;
    LocalizedSearchPattern& operator=(const LocalizedSearchPattern&) = delete;

    // Requires: valid UTF-8 (else TextError(invalidUtf8)).
    bool foundIn(std::string_view text);

private:
    struct Search;
    std::unique_ptr<Search> search_;
};

} // namespace tessory::platform
