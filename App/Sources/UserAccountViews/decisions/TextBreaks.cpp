#include "UserAccountViews/decisions/TextBreaks.hpp"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

namespace tessory::app::TextBreaks {

namespace {

bool chinese(UChar32 c) {
    return u_hasBinaryProperty(c, UCHAR_IDEOGRAPHIC) != 0;
}

// Words the texts use that the dictionary reads as single characters.
constexpr const char* kWordsTheDictionaryLacks[] = {"账号", "数组", "构建"};

bool isConjunction(UChar32 c) {
    return c == U'与' || c == U'和' || c == U'及' || c == U'或';
}

bool asciiLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool localPartCharacter(char c) {
    return asciiLetterOrDigit(c) || std::string_view("._%+-").find(c) != std::string_view::npos;
}
bool domainCharacter(char c) { return asciiLetterOrDigit(c) || c == '.' || c == '-'; }
// Printable ASCII but the space: what a web address is written with.
bool webCharacter(char c) { return c > ' ' && c < 0x7f; }

// An address found in a text: its bytes [begin, end).
struct Address {
    std::size_t begin = 0, end = 0;
    bool web = false;
};

// The e-mail addresses ("name@host.tld") and web addresses ("http://" or
// "https://" and what follows up to a space) of a text, in order; the
// punctuation a sentence ends them with is not theirs.
std::vector<Address> addressesIn(std::string_view text) {
    std::vector<Address> found;
    std::size_t taken = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::string_view rest = text.substr(i);
        const bool startsWord = i == 0 || !asciiLetterOrDigit(text[i - 1]);
        if (startsWord && (rest.starts_with("http://") || rest.starts_with("https://"))) {
            std::size_t end = i;
            while (end < text.size() && webCharacter(text[end])) ++end;
            while (end > i && std::string_view(".,;:!?)]}'\"").find(text[end - 1]) != std::string_view::npos) --end;
            found.push_back({i, end, true});
            taken = end;
            i = end - 1;
            continue;
        }
        if (text[i] != '@' || i == 0) continue;
        std::size_t begin = i;
        while (begin > taken && localPartCharacter(text[begin - 1])) --begin;
        std::size_t end = i + 1;
        while (end < text.size() && domainCharacter(text[end])) ++end;
        while (end > i + 1 && (text[end - 1] == '.' || text[end - 1] == '-')) --end;
        const std::string_view domain = text.substr(i + 1, end - i - 1);
        if (begin == i || domain.find('.') == std::string_view::npos || domain.front() == '.') continue;
        if (end < text.size() && text[end] == '@') continue;
        found.push_back({begin, end, false});
        taken = end;
        i = end - 1;
    }
    return found;
}

// Where the text engine would break an ASCII `piece`, by byte: the line
// breaks strictly inside it.
std::vector<std::size_t> lineBreaksInside(std::string_view piece) {
    std::vector<std::size_t> inside;
    const icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(piece.data(), static_cast<int32_t>(piece.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> lines(icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !lines) return inside;
    lines->setText(source);
    for (int32_t at = lines->first(); at != icu::BreakIterator::DONE; at = lines->next())
        if (at > 0 && at < source.length()) inside.push_back(static_cast<std::size_t>(at));
    return inside;
}

// An ASCII `piece` with a joiner wherever the engine would break inside it.
std::string joinedWhole(std::string_view piece) {
    std::vector<bool> joins(piece.size() + 1, false);
    for (const std::size_t at : lineBreaksInside(piece)) joins[at] = true;
    std::string out;
    for (std::size_t i = 0; i < piece.size(); ++i) {
        if (joins[i]) out += kJoiner;
        out += piece[i];
    }
    return out;
}

// Before which bytes of an address too wide for its line a break falls:
// an e-mail's "@" and the dots after it; a web address's dots of its host
// and the slashes of its path.
std::vector<bool> addressBreaksOf(std::string_view piece, bool web) {
    std::vector<bool> breaks(piece.size() + 1, false);
    if (web) {
        const std::size_t host = piece.find("://") + 3;
        const std::size_t path = std::min(piece.find('/', host), piece.size());
        for (std::size_t i = host + 1; i < piece.size(); ++i)
            breaks[i] = (i < path && piece[i] == '.') || (i >= path && piece[i] == '/');
    } else {
        const std::size_t at = piece.find('@');
        breaks[at] = true;
        for (std::size_t i = at + 2; i < piece.size(); ++i) breaks[i] = piece[i] == '.';
    }
    return breaks;
}

} // namespace

std::string wordsKeptWhole(std::string_view text) {
    // Only Chinese words and hyphenated ones are held together: a text with
    // neither (most English ones) is returned as it is, unconverted.
    const bool hyphen = text.find('-') != std::string_view::npos || text.find("\u2010") != std::string_view::npos;
    if (!hyphen && std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::string(text);
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    bool any = false;
    for (int32_t i = 0; i < source.length() && !any; i = source.moveIndex32(i, 1)) any = chinese(source.char32At(i));
    if (!any && !hyphen) return std::string(text);
    // Where the dictionary's words begin, by code unit; a text without
    // Chinese has no Chinese word to hold together.
    std::vector<int32_t> bounds;
    if (any) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> words(icu::BreakIterator::createWordInstance(icu::Locale("zh"), status));
        if (U_FAILURE(status) || !words) return std::string(text);
        words->setText(source);
        for (int32_t at = words->first(); at != icu::BreakIterator::DONE; at = words->next()) bounds.push_back(at);
    }
    std::vector<bool> breaks(static_cast<std::size_t>(source.length()) + 1, false);
    for (const int32_t at : bounds) breaks[static_cast<std::size_t>(at)] = true;
    // The words of this product's texts that the dictionary splits into
    // their characters stay whole too.
    for (const char* word : kWordsTheDictionaryLacks) {
        const icu::UnicodeString whole = icu::UnicodeString::fromUTF8(word);
        for (int32_t found = source.indexOf(whole); found >= 0; found = source.indexOf(whole, found + whole.length()))
            for (int32_t i = found + 1; i < found + whole.length(); ++i) breaks[static_cast<std::size_t>(i)] = false;
    }
    // A one-character conjunction between two Chinese words holds to both
    // ("创作与发布" is one phrase, never "创作与" / "发布").
    for (std::size_t w = 1; w + 2 < bounds.size(); ++w) {
        const int32_t from = bounds[w], to = bounds[w + 1];
        if (source.moveIndex32(from, 1) != to || !isConjunction(source.char32At(from))) continue;
        if (!chinese(source.char32At(source.moveIndex32(from, -1))) || !chinese(source.char32At(to))) continue;
        breaks[static_cast<std::size_t>(from)] = false;
        breaks[static_cast<std::size_t>(to)] = false;
    }
    const icu::UnicodeString joiner = icu::UnicodeString::fromUTF8(icu::StringPiece(kJoiner.data(), static_cast<int32_t>(kJoiner.size())));
    icu::UnicodeString joined;
    for (int32_t i = 0; i < source.length(); i = source.moveIndex32(i, 1)) {
        const UChar32 c = source.char32At(i);
        const int32_t next = source.moveIndex32(i, 1);
        joined.append(c);
        // Between two Chinese characters of one word.
        if (next < source.length() && !breaks[static_cast<std::size_t>(next)] && chinese(c) &&
            chinese(source.char32At(next)))
            joined.append(joiner);
        // After a hyphen inside a word ("Read-only", "Wi-Fi"): the word goes
        // to the next line whole rather than ending this one at "Read-".
        if ((c == U'-' || c == U'\u2010') && i > 0 && next < source.length() &&
            u_isalnum(source.char32At(source.moveIndex32(i, -1))) && u_isalnum(source.char32At(next)))
            joined.append(joiner);
    }
    std::string out;
    joined.toUTF8String(out);
    return out;
}

std::string phrasesKeptWhole(std::string_view text) {
    const std::string words = wordsKeptWhole(text);
    const icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(words.data(), static_cast<int32_t>(words.size())));
    const icu::UnicodeString joiner =
        icu::UnicodeString::fromUTF8(icu::StringPiece(kJoiner.data(), static_cast<int32_t>(kJoiner.size())));
    const UChar32 joinerCode = joiner.char32At(0);
    icu::UnicodeString out;
    int32_t i = 0;
    while (i < source.length()) {
        // A run of Chinese characters (and the joiners between them): a
        // clause when punctuation, a space or the text's ends bound it.
        if (chinese(source.char32At(i))) {
            int32_t end = i, characters = 0;
            while (end < source.length() && (chinese(source.char32At(end)) || source.char32At(end) == joinerCode)) {
                if (source.char32At(end) != joinerCode) ++characters;
                end = source.moveIndex32(end, 1);
            }
            for (int32_t at = i; at < end; at = source.moveIndex32(at, 1)) {
                const UChar32 c = source.char32At(at);
                out.append(c);
                const int32_t next = source.moveIndex32(at, 1);
                if (characters <= kShortClause && c != joinerCode && next < end && source.char32At(next) != joinerCode)
                    out.append(joiner);
            }
            i = end;
            continue;
        }
        // " · ": no break after the dot's space.
        if (source.char32At(i) == U'\u00B7' && i > 0 && source.char32At(i - 1) == U' ' && i + 1 < source.length() &&
            source.char32At(i + 1) == U' ') {
            out.append(source.char32At(i));
            out.append(static_cast<UChar32>(U' '));
            out.append(joiner);
            i += 2;
            continue;
        }
        out.append(source.char32At(i));
        i = source.moveIndex32(i, 1);
    }
    std::string result;
    out.toUTF8String(result);
    return result;
}

std::string addressBreaks(std::string_view address) {
    const auto at = address.find('@');
    if (at == std::string_view::npos || address.find('@', at + 1) != std::string_view::npos || at == 0) {
        return std::string(address);
    }
    return joinedWhole(address.substr(0, at)) + std::string(kBreak) + joinedWhole(address.substr(at));
}

std::string addressesKeptWhole(std::string_view text, double widest,
                               const std::function<double(std::string_view)>& widthOf) {
    std::string out;
    std::size_t copied = 0;
    for (const auto& address : addressesIn(text)) {
        out += text.substr(copied, address.begin - copied);
        const std::string_view piece = text.substr(address.begin, address.end - address.begin);
        const bool fits = widthOf(piece) <= widest;
        const std::vector<bool> breaks =
            fits ? std::vector<bool>(piece.size() + 1, false) : addressBreaksOf(piece, address.web);
        std::vector<bool> joins(piece.size() + 1, false);
        for (const std::size_t at : lineBreaksInside(piece)) joins[at] = !breaks[at];
        for (std::size_t i = 0; i < piece.size(); ++i) {
            if (breaks[i])
                out += kBreak;
            else if (joins[i])
                out += kJoiner;
            out += piece[i];
        }
        copied = address.end;
    }
    out += text.substr(copied);
    return out;
}

std::string plain(std::string_view text) {
    std::string out(text);
    for (const auto mark : {kJoiner, kBreak}) {
        for (auto found = out.find(mark); found != std::string::npos; found = out.find(mark, found))
            out.erase(found, mark.size());
    }
    return out;
}

} // namespace tessory::app::TextBreaks
