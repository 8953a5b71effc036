#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcher.hpp"

#include "TessoryAppStorageRuntime/codexhome/DesktopLocalHostSession.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopCLIConfigurationPolicy.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace tessory::storage {

void DesktopAccountSwitcher::checkConfiguration(const std::optional<platform::Bytes>& configuration) {
    DesktopCLIConfigurationPolicy::checkLines(configuration);
}

void DesktopAccountSwitcher::checkConfigurationStructure(const std::optional<platform::Bytes>& configuration) {
    if (!configuration) return;
    const std::string text = platform::toString(*configuration);
    if (!platform::isValidUtf8(text)) throw DesktopSwitchError(DesktopSwitchError::Case::unsupportedConfiguration);
    DesktopCLIConfigurationPolicy(text).validate();
}

DesktopConfigurationSnapshot DesktopAccountSwitcher::configuration(const DesktopSecureDirectory& root) const {
    if (namespace_ == DesktopAccountJournalNamespace::dev2Local) {
        const auto session = attachedSession();
        if (!session) throw DesktopSwitchError(DesktopSwitchError::Case::recoveryRequired);
        session->validate();
    }
    auto snapshot = DesktopConfigurationSnapshot::capture(root, home_, configurationUserHome_, {},
                                                          externalConfigurationProvider_, std::nullopt);
    checkConfiguration(snapshot.bytes);
    return snapshot;
}

// ---- the ordinary journal ----

platform::Bytes DesktopAccountSwitcher::Journal::encode() const {
    const bool stable = ownerIdentifier == kStableOwner;
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    if (ownerIdentifier) object["ownerIdentifier"] = *ownerIdentifier;
    if (original) object[stable ? "stableOriginal" : "original"] = *original;
    object[stable ? "stableProposed" : "proposed"] = proposed;
    object["stage"] = stage;
    if (hostWasRunning) object["hostWasRunning"] = *hostWasRunning;
    platform::CanonicalJsonOptions options;
    options.keyOrder = platform::JsonKeyOrder::asGiven;
    return platform::canonicalJsonBytes(object, options);
}

std::optional<DesktopAccountSwitcher::Journal> DesktopAccountSwitcher::Journal::decode(platform::ByteView bytes) {
    nlohmann::json root;
    try {
        root = platform::parseStrictJson(platform::toString(bytes));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!root.is_object()) return std::nullopt;
    const auto text = [&](const char* key) -> std::optional<std::optional<std::string>> {
        const auto found = root.find(key);
        if (found == root.end() || found->is_null()) return std::optional<std::string>();
        if (!found->is_string()) return std::nullopt;
        return std::optional<std::string>(found->get<std::string>());
    };
    Journal journal;
    const auto owner = text("ownerIdentifier");
    if (!owner) return std::nullopt;
    journal.ownerIdentifier = *owner;
    const bool stable = journal.ownerIdentifier == kStableOwner;
    const auto original = text(stable ? "stableOriginal" : "original");
    const auto proposed = text(stable ? "stableProposed" : "proposed");
    const auto stage = text("stage");
    if (!original || !proposed || !*proposed || !stage || !*stage) return std::nullopt;
    journal.original = *original;
    journal.proposed = **proposed;
    journal.stage = **stage;
    if (const auto running = root.find("hostWasRunning"); running != root.end() && !running->is_null()) {
        if (!running->is_boolean()) return std::nullopt;
        journal.hostWasRunning = running->get<bool>();
    }
    return journal;
}

} // namespace tessory::storage
