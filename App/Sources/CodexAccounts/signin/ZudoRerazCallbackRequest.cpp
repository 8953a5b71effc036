#include "CodexAccounts/signin/ZudoRerazCallbackRequest.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"

#include <vector>

namespace tessory::app {

namespace {

std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const auto found = text.find(separator, start);
        pieces.push_back(text.substr(start, found == std::string_view::npos ? std::string_view::npos : found - start));
        if (found == std::string_view::npos) return pieces;
        start = found + separator.size();
    }
}

std::string lowerAscii(std::string_view text) {
    std::string lowered(text);
    for (char& character : lowered) {
        if (character >= 'A' && character <= 'Z') character = static_cast<char>(character - 'A' + 'a');
    }
    return lowered;
}

// The characters a URL's path and query may hold literally.
bool urlCharacter(unsigned char byte) {
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')) return true;
    switch (byte) {
    case '-':
    case '.':
    case '_':
    case '~':
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '@':
    case '/':
    case '?':
    case '%': return true;
    default: return false;
    }
}

int hexValue(char character) {
    if (character >= '0' && character <= '9') return character - '0';
    if (character >= 'a' && character <= 'f') return character - 'a' + 10;
    if (character >= 'A' && character <= 'F') return character - 'A' + 10;
    return -1;
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] != '%') {
            decoded.push_back(text[index]);
            continue;
        }
        if (index + 2 >= text.size()) return std::nullopt;
        const int high = hexValue(text[index + 1]);
        const int low = hexValue(text[index + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        decoded.push_back(static_cast<char>(high * 16 + low));
        index += 2;
    }
    return decoded;
}

struct QueryItem {
    std::string name;
    std::optional<std::string> value;
};

bool equalSecret(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) return false;
    return platform::constantTimeEquals(platform::asBytes(left), platform::asBytes(right));
}

} // namespace

ZudoRerazCallbackRequest::Verdict ZudoRerazCallbackRequest::callbackCode(std::string_view request, std::uint16_t port,
                                                                         std::string_view state) noexcept {
    try {
        const auto lines = split(request, "\r\n");
        const auto first = split(lines.front(), " ");
        if (first.size() != 3 || first[0] != "GET" || first[2] != "HTTP/1.1") return Invalid{};
        const std::string_view target = first[1];
        const std::string prefix = std::string(kCallbackPath) + "?";
        if (target.substr(0, prefix.size()) != prefix) return Invalid{};
        for (const char character : target) {
            if (character == '#') return Invalid{}; // a fragment
            if (!urlCharacter(static_cast<unsigned char>(character))) return Invalid{};
        }

        const std::string authority = "127.0.0.1:" + std::to_string(port);
        std::size_t hosts = 0;
        bool hostMatches = false;
        for (std::size_t index = 1; index < lines.size() && !lines[index].empty(); ++index) {
            const std::string lowered = lowerAscii(lines[index]);
            if (lowered.starts_with("origin:")) return Invalid{};
            if (!lowered.starts_with("host:")) continue;
            ++hosts;
            std::string_view value = lines[index].substr(5);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
            hostMatches = value == authority;
        }
        if (hosts != 1 || !hostMatches) return Invalid{};

        std::vector<QueryItem> items;
        for (const auto piece : split(target.substr(prefix.size()), "&")) {
            const auto equals = piece.find('=');
            auto name = percentDecoded(piece.substr(0, equals));
            if (!name) return Invalid{};
            QueryItem item{std::move(*name), std::nullopt};
            if (equals != std::string_view::npos) {
                auto value = percentDecoded(piece.substr(equals + 1));
                if (!value) return Invalid{};
                item.value = std::move(*value);
            }
            items.push_back(std::move(item));
        }
        std::vector<const QueryItem*> states;
        std::vector<const QueryItem*> codes;
        std::vector<const QueryItem*> errors;
        for (const auto& item : items) {
            if (item.name == "state") states.push_back(&item);
            if (item.name == "code") codes.push_back(&item);
            if (item.name == "error") errors.push_back(&item);
        }
        if (states.size() != 1 || !states.front()->value || !equalSecret(*states.front()->value, state)) {
            return Invalid{};
        }
        if (errors.empty()) {
            if (codes.size() != 1) return Invalid{};
            const auto& code = codes.front()->value;
            if (!code || code->empty() || code->size() > kMaximumCodeBytes) return Invalid{};
            return Code{*code};
        }
        if (errors.size() == 1 && codes.empty()) return Refused{};
        return Invalid{};
    } catch (...) {
        return Invalid{};
    }
}

} // namespace tessory::app
