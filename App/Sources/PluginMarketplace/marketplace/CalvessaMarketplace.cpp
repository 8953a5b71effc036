/*
 * Decodes the command line's JSON into Sources and Plugins and builds the links and state names
 * the rest of the feature uses. Both decode functions run the bytes through parse(), check that
 * the root is an object, and then take it apart with the small helpers above them. The first
 * absent member or wrong type throws MarketplaceCommandError, so a caller gets a complete value or
 * none.
 */
#include "PluginMarketplace/marketplace/CalvessaMarketplace.hpp"

#include <algorithm>

#include "PluginMarketplace/commands/MarketplaceCommandRunner.hpp"

#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <nlohmann/json.hpp>

namespace tessory::app::CalvessaMarketplace {

namespace {

// Every decoding failure ends here, so syntax errors and shape errors look the same to the caller.
// The noreturn mark lets required() dereference its pointer after the check and lets parse() end
// without a return.
[[noreturn]] void undecodable() { throw MarketplaceCommandError(); }

// The pointer refers into `object`, so it is valid only while that document lives.
const nlohmann::json* member(const nlohmann::json& object, const char* name) {
    const auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

// A null member counts as present here, unlike in optionalMember(): {"installed":null} gets past
// this function and then fails in boolean().
const nlohmann::json& required(const nlohmann::json& object, const char* name) {
    const auto* value = member(object, name);
    if (!value) undecodable();
    return *value;
}

std::string text(const nlohmann::json& value) {
    if (!value.is_string()) undecodable();
    return value.get<std::string>();
}

bool boolean(const nlohmann::json& value) {
    if (!value.is_boolean()) undecodable();
    return value.get<bool>();
}

// Hands back its argument, so it serves as a bare check as well as inside an expression.
const nlohmann::json& object(const nlohmann::json& value) {
    if (!value.is_object()) undecodable();
    return value;
}

// The result is a reference into the document, not a copy. A range-for over it needs the document
// in a named variable, as both decode functions keep it.
const nlohmann::json& list(const nlohmann::json& value) {
    if (!value.is_array()) undecodable();
    return value;
}

// A member that may be absent; null counts as absent, as Foundation's
// decoder reads an optional.
const nlohmann::json* optionalMember(const nlohmann::json& value, const char* name) {
    const auto* found = member(value, name);
    return found && !found->is_null() ? found : nullptr;
}

// An absent or null source gives nullopt, but a source that is present without either string fails
// the whole document.
std::optional<Source> decodeSource(const nlohmann::json& parent) {
    const auto* value = optionalMember(parent, "marketplaceSource");
    if (!value) return std::nullopt;
    object(*value);
    return Source{text(required(*value, "sourceType")), text(required(*value, "source"))};
}

// Turns whatever the strict reader throws into the one error type of this decoder.
nlohmann::json parse(platform::ByteView json) {
    try {
        return platform::parseStrictJson(std::string_view(reinterpret_cast<const char*>(json.data()), json.size()));
    } catch (const std::exception&) {
        undecodable();
    }
}

// One bad item discards the whole list. {"pluginId":"a","installed":true} decodes with `version`
// and `enabled` empty, so "not reported" stays distinct from false.
std::vector<Plugins::Entry> decodePlugins(const nlohmann::json& value) {
    std::vector<Plugins::Entry> entries;
    for (const auto& item : list(value)) {
        object(item);
        Plugins::Entry entry;
        entry.pluginId = text(required(item, "pluginId"));
        if (const auto* version = optionalMember(item, "version")) entry.version = text(*version);
        entry.installed = boolean(required(item, "installed"));
        if (const auto* enabled = optionalMember(item, "enabled")) entry.enabled = boolean(*enabled);
        entry.marketplaceSource = decodeSource(item);
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Takes an unsigned char and names ASCII ranges only, so each byte of a multi-byte UTF-8 character
// is escaped. The slash stays as it is, which keeps paths readable.
bool unreservedInQueryValue(unsigned char character) {
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
        (character >= '0' && character <= '9') || character == '-' || character == '.' || character == '_' ||
        character == '~' || character == '/';
}

} // namespace

// Checks the form of the pins, not whether such a commit exists. The ranges are spelled out so
// that upper-case digits fail; the repository address takes no part.
bool ReleasePins::published() const noexcept {
    const auto lowerHex = [](const std::string& text, std::size_t length) {
        return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
                   return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
               });
    };
    return lowerHex(revision, 40) && lowerHex(treeDigest, 64) && lowerHex(manifestDigest, 64) && fileCount > 0 &&
        manifestLength > 0;
}

const ReleasePins& acceptedRelease() {
    // One published release and nothing else. The publisher has published
    // none to pin, so the pins stay empty: no checkout is trusted and the
    // install is refused instead of cloning a revision nothing vouches for.
    static const ReleasePins pins{"https://github.com/Calvessa/Calvessa-Releases.git", {}, {}, {}, 0, 0};
    return pins;
}

// The views point at string literals and never expire. The switch has no default, so a compiler
// can warn when a new state lacks a name.
std::string_view toRaw(State::Case kind) noexcept {
    switch (kind) {
    case State::Case::installed: return "installed";
    case State::Case::checking: return "checking";
    case State::Case::ready: return "ready";
    case State::Case::unconfirmed: return "unconfirmed";
    case State::Case::missingHost: return "missingHost";
    case State::Case::sourceConflict: return "sourceConflict";
    case State::Case::unavailable: return "unavailable";
    case State::Case::openFailed: return "openFailed";
    case State::Case::installFailed: return "installFailed";
    case State::Case::confirmationRequired: return "confirmationRequired";
    }
    // Reached only by a value that matches no enumerator.
    return "unavailable";
}

const std::string& nativeManagementLink() {
    static const std::string link =
        "codex://plugins/" + std::string(kPluginIdentifier) + "/app/blm.ui.open_management_page";
    return link;
}

// Works byte by byte: "/a b" becomes "/a%20b", and an é in UTF-8 becomes "%C3%A9".
std::string pluginPageLink(const std::string& manifestPath) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const unsigned char character : manifestPath) {
        if (unreservedInQueryValue(character)) {
            encoded += static_cast<char>(character);
        } else {
            encoded += '%';
            // High half first: 0x20 gives '2', then '0'. The byte must be unsigned, as a negative
            // char would index outside kHex.
            encoded += kHex[character >> 4];
            encoded += kHex[character & 0x0F];
        }
    }
    return "codex://plugins/brightloom?marketplacePath=" + encoded;
}

Sources Sources::decode(platform::ByteView json) {
    const nlohmann::json document = parse(json);
    object(document);
    Sources sources;
    for (const auto& item : list(required(document, "marketplaces"))) {
        object(item);
        sources.marketplaces.push_back(
            Entry{text(required(item, "name")), text(required(item, "root")), decodeSource(item)});
    }
    return sources;
}

// Both lists must be present, even if empty; a document without "available" fails although
// "installed" was already decoded.
Plugins Plugins::decode(platform::ByteView json) {
    const nlohmann::json document = parse(json);
    object(document);
    Plugins plugins;
    plugins.installed = decodePlugins(required(document, "installed"));
    plugins.available = decodePlugins(required(document, "available"));
    return plugins;
}

} // namespace tessory::app::CalvessaMarketplace
