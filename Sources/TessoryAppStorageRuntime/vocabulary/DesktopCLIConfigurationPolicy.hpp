#pragma once
// The structural scan of the Codex command line's "config.toml": a small TOML
// scanner that walks the whole document and refuses every setting that would
// take the command line off its file-based ChatGPT login. Refused: statement
// keys with a segment "profile", "model_provider", "chatgpt_base_url",
// "openai_base_url", "base_url", "forced_login_method" or
// "forced_chatgpt_workspace_id" (under any table header, also dotted or
// quoted); "cli_auth_credentials_store" as anything but a one-segment key
// whose value is a string reading exactly "file"; inside inline tables the
// forced keys, the store key and the routing paths below "profiles" and
// "model_providers". Anything outside the TOML subset it reads is refused too.
//
// Limits: 1 MiB of text, 256 key segments (in one key, and in a table path
// plus a statement key), 64 nested arrays and inline tables. Every refusal is
// DesktopSwitchError(unsupportedConfiguration) and says nothing of where.
// Requires: the text is valid UTF-8 (the caller refuses other bytes first).
// A scanner is a one-use value of one call.

#include "TessoryPlatform/base/Bytes.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::storage {

class DesktopCLIConfigurationPolicy {
public:
    static constexpr std::size_t kMaximumBytes = 1'048'576;
    static constexpr std::size_t kMaximumSegments = 256;
    static constexpr int kMaximumDepth = 64;

    explicit DesktopCLIConfigurationPolicy(std::string_view text) : utf8_(text) {}

    // Scans the whole text once.
    void validate();

    // The line check of "config.toml" bytes (absent passes): "cli_auth_credentials_store"
    // only as "file", no forced login method or workspace on any line.
    static void checkLines(const std::optional<platform::Bytes>& configuration);

    // Called with the full path of every key the scan reads (a table header's
    // path, a statement's table path and key, an inline entry's path below
    // its statement; arrays add nothing), so tests can compare what the
    // scanner saw with what a TOML parser sees.
    void setKeyObserverForTesting(std::function<void(const std::vector<std::string>&)> observer) {
        keyObserver_ = std::move(observer);
    }

private:
    using Path = std::vector<std::string>;

    struct StringToken {
        std::string text; // the decoded content (used for keys)
        bool isFile = false;
    };

    bool atEnd() const noexcept { return position_ >= utf8_.size(); }
    unsigned char peek(std::size_t offset = 0) const noexcept;

    void horizontal();
    void newline();
    void comment();
    void trivia();
    void statementEnd();
    void header();
    void statement();
    Path key();
    bool value(const std::optional<Path>& scope, std::size_t pathCount, int depth);
    StringToken quoted(bool key);
    void escape(std::string& content, bool multiLine);
    void documentPolicy(const Path& key) const;
    bool isArrayScope(const Path& path) const;
    void inlinePolicy(const Path& key, const std::optional<Path>& scope) const;
    bool spacedDateTime(std::size_t start, std::size_t end, std::size_t separator) const;

    std::string_view utf8_;
    std::size_t position_ = 0;
    Path tablePath_;
    std::set<Path> arrayTables_;
    std::function<void(const Path&)> keyObserver_;
    Path observedPath_; // only kept while an observer is set
};

} // namespace tessory::storage
