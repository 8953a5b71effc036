#include "UserAccountViews/decisions/TextBreaks.hpp"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace tessory::app::TextBreaks {

namespace {

bool chinese(UChar32 c) {
    return u_hasBinaryProperty(c, UCHAR_IDEOGRAPHIC) != 0;
}

} // namespace

std::string wordsKeptWhole(std::string_view text) {
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    bool any = false;
    for (int32_t i = 0; i < source.length() && !any; i = source.moveIndex32(i, 1)) any = chinese(source.char32At(i));
    if (!any) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> words(icu::BreakIterator::createWordInstance(icu::Locale("zh"), status));
    if (U_FAILURE(status) || !words) return std::string(text);
    words->setText(source);
    const icu::UnicodeString joiner = icu::UnicodeString::fromUTF8(icu::StringPiece(kJoiner.data(), static_cast<int32_t>(kJoiner.size())));
    icu::UnicodeString joined;
    int32_t start = words->first();
    for (int32_t end = words->next(); end != icu::BreakIterator::DONE; start = end, end = words->next()) {
        for (int32_t i = start; i < end; i = source.moveIndex32(i, 1)) {
            const UChar32 c = source.char32At(i);
            const int32_t next = source.moveIndex32(i, 1);
            joined.append(c);
            // Between two Chinese characters of one word.
            if (next < end && chinese(c) && chinese(source.char32At(next))) joined.append(joiner);
        }
    }
    std::string out;
    joined.toUTF8String(out);
    return out;
}

std::string addressBreaks(std::string_view address) {
    const auto at = address.find('@');
    if (at == std::string_view::npos || address.find('@', at + 1) != std::string_view::npos || at == 0) {
        return std::string(address);
    }
    std::string out(address.substr(0, at));
    out += kBreak;
    for (std::size_t i = at; i < address.size(); ++i) {
        if (address[i] == '.' && i > at + 1) out += kBreak;
        out += address[i];
    }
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
