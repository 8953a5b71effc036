#include "NewsDigest/feeds/WorkspaceNewsRSS.hpp"

#include "TessoryPlatform/http/UrlComponents.hpp"
#include "TessoryPlatform/runtime/WallDate.hpp"
#include "TessoryPlatform/text/DatePattern.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <algorithm>

namespace tessory::app {

namespace {

// Replaces every invalid UTF-8 sequence by U+FFFD, so the text helpers (which
// refuse invalid input) can read what a feed sent.
std::string validUtf8(std::string_view text) {
    if (platform::isValidUtf8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t offset = 0;
    while (offset < text.size()) {
        if (const auto decoded = platform::decodeCodePoint(text, offset)) {
            platform::appendUtf8(out, decoded->value);
            offset += decoded->length;
        } else {
            platform::appendUtf8(out, U'\uFFFD');
            ++offset;
        }
    }
    return out;
}

// The offset of a code point boundary at most `codePoints` code points
// before the end (0 when the text is shorter).
std::size_t tailStart(std::string_view text, std::size_t codePoints) {
    std::size_t offset = text.size();
    while (offset > 0 && codePoints > 0) {
        --offset;
        while (offset > 0 && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) --offset;
        --codePoints;
    }
    return offset;
}

bool isCapturedField(std::string_view name) noexcept {
    return name == "title" || name == "description" || name == "link" || name == "pubDate";
}

// Each "<" up to the first ">" after it becomes one space, as replacing the
// matches of "<[^>]*>" would, in one pass: a match runs from the leftmost "<"
// to the next ">", and once no ">" follows a "<", none follows any later one,
// so the rest stays as written. (The pattern itself backtracks from every "<"
// of a long text without ">": quadratic.)
std::string withoutMarkup(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const auto open = text.find('<', at);
        if (open == std::string_view::npos) break;
        const auto close = text.find('>', open + 1);
        if (close == std::string_view::npos) break;
        out.append(text.substr(at, open - at));
        out.push_back(' ');
        at = close + 1;
    }
    out.append(text.substr(at));
    return out;
}

} // namespace

WorkspaceNewsRSS::WorkspaceNewsRSS(WorkspaceNewsPreferences::Source source, std::string feedHost)
    : source_(source), feedHost_(std::move(feedHost)) {}

void WorkspaceNewsRSS::startElement(std::string_view name) {
    if (itemDepth_ == 0) {
        if (name == "item") {
            fields_.clear();
            itemDepth_ = 1;
        }
        return;
    }
    ++itemDepth_;
    if (itemDepth_ == 2 && isCapturedField(name)) activeField_ = std::string(name);
}

void WorkspaceNewsRSS::text(std::string_view piece, bool) {
    // Once 32 items are in, every later item is ignored: nothing to capture.
    if (!activeField_ || articles_.size() >= kAcceptedItems) return;
    auto& field = fields_[*activeField_];
    if (field.characters < kCapturedCharacters) append(field, piece);
}

// Counts characters as they arrive: a new piece can only join the last
// character of what is held (a combining mark, a joiner), so only the tail is
// counted again, and a long field costs no more than a short one. A piece is
// taken whole, so markup it opens and closes stays markup; the body's own
// limit bounds what one piece can hold.
void WorkspaceNewsRSS::append(Captured& field, std::string_view rawPiece) {
    const auto piece = validUtf8(rawPiece);
    if (field.text.empty()) {
        field.text = piece;
        field.characters = platform::characterCount(field.text);
        return;
    }
    const auto start = tailStart(field.text, 32);
    const std::string_view tail = std::string_view(field.text).substr(start);
    const auto before = platform::characterCount(tail);
    const auto after = platform::characterCount(std::string(tail) + piece);
    field.characters = field.characters - before + after;
    field.text += piece;
}

void WorkspaceNewsRSS::endElement(std::string_view) {
    if (itemDepth_ == 0) return;
    if (itemDepth_ == 2) activeField_.reset();
    if (itemDepth_ == 1 && articles_.size() < kAcceptedItems) finishItem();
    --itemDepth_;
}

void WorkspaceNewsRSS::finishItem() {
    const auto field = [this](std::string_view name) -> const std::string* {
        const auto found = fields_.find(name);
        return found == fields_.end() ? nullptr : &found->second.text;
    };
    const auto* rawTitle = field("title");
    if (!rawTitle) return;
    auto title = cleanedFeedText(*rawTitle);
    if (title.empty()) return;
    const auto* rawLink = field("link");
    if (!rawLink) return;
    const auto link = cleanedArticleLink(*rawLink, feedHost_);
    if (!link) return;
    const auto* rawDate = field("pubDate");
    if (!rawDate) return;
    const auto date = feedDate(*rawDate);
    if (!date) return;

    WorkspaceNewsArticle article;
    article.title = std::string(platform::characterPrefix(title, kTitleCharacters));
    article.publisher = source_;
    article.publishedAt = *date;
    article.url = *link;
    if (const auto* description = field("description")) {
        article.summary = std::string(platform::characterPrefix(cleanedFeedText(*description), kDescriptionCharacters));
    }
    articles_.push_back(std::move(article));
}

std::vector<WorkspaceNewsArticle> readFeedDocument(platform::ByteView document,
                                                   WorkspaceNewsPreferences::Source source,
                                                   std::string_view feedHost) {
    WorkspaceNewsRSS reader(source, std::string(feedHost));
    platform::readXmlDocument(document, reader);
    return reader.articles();
}

std::string cleanedFeedText(std::string_view raw) {
    const auto text = withoutMarkup(validUtf8(raw));
    std::string out;
    out.reserve(text.size());
    bool inWord = false;
    for (std::size_t offset = 0; offset < text.size();) {
        const auto decoded = platform::decodeCodePoint(text, offset);
        const std::size_t length = decoded ? decoded->length : 1;
        if (decoded && platform::isWhitespaceOrNewline(decoded->value)) {
            inWord = false;
        } else {
            if (!inWord && !out.empty()) out.push_back(' ');
            inWord = true;
            out.append(text, offset, length);
        }
        offset += length;
    }
    return out;
}

std::optional<std::string> cleanedArticleLink(std::string_view text, std::string_view feedHost) {
    const auto valid = validUtf8(text);
    const auto trimmed = platform::trimWhitespaceAndNewlines(valid);
    auto parts = platform::UrlComponents::parse(trimmed);
    if (!parts) return std::nullopt;
    if (parts->scheme != "https") return std::nullopt;
    if (!parts->host || *parts->host != feedHost) return std::nullopt;
    if (parts->user || parts->password || parts->port) return std::nullopt;
    parts->fragment.reset();
    if (parts->query) {
        std::string kept;
        bool first = true;
        for (const auto& item : parts->queryItems()) {
            const auto name = item.substr(0, item.find('='));
            const auto decoded = platform::percentDecoded(name).value_or(name);
            std::string prefix = decoded.substr(0, 4);
            std::transform(prefix.begin(), prefix.end(), prefix.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
            if (prefix == "utm_") continue;
            if (!first) kept.push_back('&');
            kept += item;
            first = false;
        }
        parts->query = kept;
    }
    return parts->string();
}

std::optional<platform::SwiftDate> feedDate(std::string_view text) {
    const auto valid = validUtf8(text);
    const auto trimmed = platform::trimWhitespaceAndNewlines(valid);
    const auto parsed = platform::parseDateWithPattern(trimmed, "EEE, dd MMM yyyy HH:mm:ss Z", "en_US_POSIX");
    if (!parsed) return std::nullopt;
    return platform::swiftDate(*parsed);
}

} // namespace tessory::app
