#include "TessoryFoundation/records/CredentialJSONDocument.hpp"

#include "TessoryFoundation/records/FoundationTextSupport.hpp"

#include "TessoryPlatform/base/SecretMemory.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <deque>
#include <limits>
#include <optional>
#include <unordered_set>
#include <vector>

namespace tessory::foundation {

namespace {

using Error = CredentialJSONError;

[[noreturn]] void fail(Error::Case errorCase) { throw Error(errorCase); }

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kNoBreakSpace = "\xC2\xA0";
constexpr std::string_view kNarrowNoBreakSpace = "\xE2\x80\xAF";
constexpr std::string_view kFence = "```";

// The scanner has bounded the size and depth already; the reader's own bounds
// only need to let through what the scanner admitted.
platform::StrictJsonOptions readerLimits(bool allowScalarTopLevel) {
    platform::StrictJsonOptions limits;
    limits.maximumBytes = std::numeric_limits<std::size_t>::max();
    limits.maximumDepth = static_cast<std::size_t>(CredentialJSONDocument::maximumDepth);
    limits.duplicateKeysAfterNfc = true;
    limits.allowScalarTopLevel = allowScalarTopLevel;
    return limits;
}

// One JSON string token (quotes included) under RFC 8259, by the platform reader.
std::optional<std::string> decodeStringToken(std::string_view token) {
    try {
        auto value = platform::parseStrictJson(token, readerLimits(true));
        if (!value.is_string()) return std::nullopt;
        return value.get<std::string>();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The final parse of the whole payload, by the platform reader: an object or
// an array only.
nlohmann::json parseDocument(std::string_view payload) {
    try {
        return platform::parseStrictJson(payload, readerLimits(false));
    } catch (const std::exception&) {
        fail(Error::Case::invalidSyntax);
    }
}

std::string trimmed(std::string_view text) {
    auto result = text::trimmingWhitespaceAndNewlines(text);
    if (!result) fail(Error::Case::invalidSyntax);
    return std::move(*result);
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Outside strings, U+00A0 and U+202F become spaces; text inside strings is
// copied unchanged (a backslash makes the next scalar literal).
std::string normalizingCopiedWhitespace(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool insideString = false;
    bool escaped = false;
    std::size_t index = 0;
    while (index < text.size()) {
        // Scalars are whole UTF-8 sequences; only ASCII bytes matter for state.
        const auto lead = static_cast<unsigned char>(text[index]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const auto scalar = text.substr(index, length);
        index += scalar.size();
        if (insideString) {
            out += scalar;
            if (escaped) {
                escaped = false;
            } else if (scalar == "\\") {
                escaped = true;
            } else if (scalar == "\"") {
                insideString = false;
            }
            continue;
        }
        if (scalar == kNoBreakSpace || scalar == kNarrowNoBreakSpace) {
            out += ' ';
            continue;
        }
        if (scalar == "\"") insideString = true;
        out += scalar;
    }
    return out;
}

bool isAscii(std::string_view text) noexcept {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The member names of one object seen so far, to refuse a second one:
// views into the payload (or into the scanner's decoded names), so a name
// costs no copy. While the names come in strictly ascending byte order (as
// the canonical writer leaves them) none can repeat an earlier one, and only
// the last is compared; the first name out of order moves them all into a
// hash set, so any object costs linear time, never quadratic.
class MemberNames {
public:
    // False when `name` was seen before.
    bool insert(std::string_view name) {
        if (hashed_.empty()) {
            if (ascending_.empty() || ascending_.back() < name) {
                ascending_.push_back(name);
                return true;
            }
            hashed_.reserve(ascending_.size() + 1);
            hashed_.insert(ascending_.begin(), ascending_.end());
            ascending_.clear();
        }
        return hashed_.insert(name).second;
    }

private:
    std::vector<std::string_view> ascending_;
    std::unordered_set<std::string_view> hashed_;
};

class StructureScanner {
public:
    explicit StructureScanner(std::string_view bytes) : bytes_(bytes) {}

    void scanDocument() {
        scanValue(0);
        skipWhitespace();
        if (offset_ != bytes_.size()) fail(Error::Case::invalidSyntax);
    }

private:
    static bool isJsonWhitespace(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    void skipWhitespace() {
        while (offset_ < bytes_.size() && isJsonWhitespace(bytes_[offset_])) ++offset_;
    }

    bool atEnd() const noexcept { return offset_ >= bytes_.size(); }

    void scanValue(int depth) {
        if (depth > CredentialJSONDocument::maximumDepth) fail(Error::Case::tooDeep);
        skipWhitespace();
        if (atEnd()) fail(Error::Case::invalidSyntax);
        switch (bytes_[offset_]) {
        case '"': (void)scanString(false); return;
        case '[': scanArray(depth); return;
        case '{': scanObject(depth); return;
        default: scanBareToken(); return;
        }
    }

    void scanArray(int depth) {
        ++offset_;
        skipWhitespace();
        if (!atEnd() && bytes_[offset_] == ']') {
            ++offset_;
            return;
        }
        while (true) {
            scanValue(depth + 1);
            skipWhitespace();
            if (atEnd()) fail(Error::Case::invalidSyntax);
            const char next = bytes_[offset_++];
            if (next == ']') return;
            if (next != ',') fail(Error::Case::invalidSyntax);
        }
    }

    void scanObject(int depth) {
        ++offset_;
        skipWhitespace();
        if (!atEnd() && bytes_[offset_] == '}') {
            ++offset_;
            return;
        }
        MemberNames names;
        while (true) {
            auto name = scanString(true);
            // Canonically equivalent spellings are the same name; NFC leaves ASCII as it is.
            if (!isAscii(name)) {
                auto normalized = text::normalizedNFC(name);
                if (!normalized) fail(Error::Case::invalidSyntax);
                name = decoded_.emplace_back(std::move(*normalized));
            }
            if (!names.insert(name)) fail(Error::Case::duplicateKey);
            skipWhitespace();
            if (atEnd() || bytes_[offset_] != ':') fail(Error::Case::invalidSyntax);
            ++offset_;
            scanValue(depth + 1);
            skipWhitespace();
            if (atEnd()) fail(Error::Case::invalidSyntax);
            const char next = bytes_[offset_++];
            if (next == '}') return;
            if (next != ',') fail(Error::Case::invalidSyntax);
        }
    }

    // The string's decoded text, valid while the scanner lives when `keep`
    // (names); a value is only checked, so no decoded copy of it stays behind.
    std::string_view scanString(bool keep) {
        skipWhitespace();
        if (atEnd() || bytes_[offset_] != '"') fail(Error::Case::invalidSyntax);
        const std::size_t start = offset_;
        std::size_t index = offset_ + 1;
        while (index < bytes_.size() && bytes_[index] != '"') {
            index += bytes_[index] == '\\' ? 2 : 1;
        }
        if (index >= bytes_.size()) fail(Error::Case::invalidSyntax);
        offset_ = index + 1;
        // Printable ASCII without escapes is its own decoding.
        const auto content = bytes_.substr(start + 1, index - start - 1);
        if (std::all_of(content.begin(), content.end(), [](char c) { return c >= 0x20 && c <= 0x7E && c != '\\'; })) {
            return content;
        }
        auto decoded = decodeStringToken(bytes_.substr(start, offset_ - start));
        if (!decoded) fail(Error::Case::invalidSyntax);
        if (!keep) return {};
        return decoded_.emplace_back(std::move(*decoded));
    }

    void scanBareToken() {
        const std::size_t start = offset_;
        while (offset_ < bytes_.size()) {
            const char c = bytes_[offset_];
            if (isJsonWhitespace(c) || c == ',' || c == ']' || c == '}') break;
            ++offset_;
        }
        if (offset_ == start) fail(Error::Case::invalidSyntax);
    }

    std::string_view bytes_;
    std::size_t offset_ = 0;
    // Names that needed decoding or normalising; a deque keeps earlier ones in place.
    std::deque<std::string> decoded_;
};

// The first line break of a fenced text, walking user-perceived characters: a
// lone LF; with the flag, a CRLF pair too (without it the pair is one
// character that is no line break). Returns the break's offset and length.
std::optional<std::pair<std::size_t, std::size_t>> firstLineBreak(std::string_view text,
                                                                  bool allowingCopiedWhitespace) {
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] == '\r' && index + 1 < text.size() && text[index + 1] == '\n') {
            if (allowingCopiedWhitespace) return std::pair{index, std::size_t{2}};
            ++index; // the CRLF pair is one character
            continue;
        }
        if (text[index] == '\n') return std::pair{index, std::size_t{1}};
    }
    return std::nullopt;
}

std::string asciiLowercased(std::string_view text) {
    std::string out(text);
    for (auto& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

} // namespace

namespace CredentialJSONEnvelope {

const std::unordered_set<std::string>& secretFieldNames() {
    static const std::unordered_set<std::string> names{
        "access_token",        "refresh_token", "id_token",     "api_key",     "openai_api_key",
        "accesstoken",         "refreshtoken",  "idtoken",      "apikey",      "personal_access_token",
        "personalaccesstoken", "client_secret", "clientsecret", "private_key", "privatekey",
        "agent_identity",      "agentidentity",
    };
    return names;
}

std::string payload(std::string_view text, bool allowingCopiedWhitespace) {
    auto current = trimmed(text);
    if (startsWith(current, kByteOrderMark)) current = trimmed(std::string_view(current).substr(kByteOrderMark.size()));

    if (!startsWith(current, kFence)) {
        return allowingCopiedWhitespace ? normalizingCopiedWhitespace(current) : current;
    }

    const std::string_view fenced = current;
    if (fenced.size() < kFence.size() || fenced.substr(fenced.size() - kFence.size()) != kFence) {
        fail(Error::Case::invalidSyntax);
    }
    const auto lineBreak = firstLineBreak(fenced, allowingCopiedWhitespace);
    if (!lineBreak) fail(Error::Case::invalidSyntax);

    std::string_view openingLine = fenced.substr(0, lineBreak->first);
    if (allowingCopiedWhitespace && !openingLine.empty() && openingLine.back() == '\r') openingLine.remove_suffix(1);
    const auto opening = asciiLowercased(openingLine);
    if (opening != "```" && opening != "```json") fail(Error::Case::invalidSyntax);

    const std::string_view afterBreak = fenced.substr(lineBreak->first + lineBreak->second);
    const std::string_view body = afterBreak.size() < kFence.size()
        ? std::string_view{}
        : afterBreak.substr(0, afterBreak.size() - kFence.size());
    auto result = trimmed(body);
    if (!allowingCopiedWhitespace) return result;
    if (startsWith(result, kByteOrderMark)) result.erase(0, kByteOrderMark.size());
    return normalizingCopiedWhitespace(result);
}

} // namespace CredentialJSONEnvelope

namespace CredentialJSONDocument {

nlohmann::json decode(std::string_view text, std::int64_t maximumBytes, bool allowingCopiedWhitespace) {
    if (maximumBytes < 0 || text.size() > static_cast<std::uint64_t>(maximumBytes)) fail(Error::Case::tooLarge);
    // The payload is a copy of text that holds secrets: wiped when this ends.
    auto extracted = CredentialJSONEnvelope::payload(text, allowingCopiedWhitespace);
    platform::SecretWipe wipe;
    wipe.add(extracted);
    StructureScanner(extracted).scanDocument();
    return parseDocument(extracted);
}

bool containsSecretField(std::string_view text) {
    const auto& names = CredentialJSONEnvelope::secretFieldNames();
    std::size_t longest = 0;
    for (const auto& name : names) longest = std::max(longest, name.size());
    const std::size_t window = 6 * longest;

    for (std::size_t position = 0; position < text.size(); ++position) {
        if (text[position] != '"') continue;
        std::optional<std::size_t> closing;
        for (std::size_t index = position + 1; index < text.size() && index <= position + window + 1; ++index) {
            if (text[index] == '\\') {
                ++index;
                continue;
            }
            if (text[index] == '"') {
                closing = index;
                break;
            }
        }
        if (!closing) continue;

        std::size_t after = *closing + 1;
        while (after < text.size()) {
            const auto rest = text.substr(after);
            if (rest[0] == ' ' || rest[0] == '\t' || rest[0] == '\n' || rest[0] == '\r') {
                ++after;
            } else if (startsWith(rest, kNoBreakSpace)) {
                after += kNoBreakSpace.size();
            } else if (startsWith(rest, kNarrowNoBreakSpace)) {
                after += kNarrowNoBreakSpace.size();
            } else {
                break;
            }
        }
        if (after >= text.size() || text[after] != ':') continue;

        const auto decoded = decodeStringToken(text.substr(position, *closing + 1 - position));
        if (!decoded) continue;
        const auto lower = text::lowercased(*decoded);
        if (lower && names.contains(*lower)) return true;
    }
    return false;
}

} // namespace CredentialJSONDocument

} // namespace tessory::foundation
