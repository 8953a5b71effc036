#include "TessoryDevelopmentHandoff/records/DEV2HostRecords.hpp"

#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessorySharingWire/wire/SharingWire.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <span>
#include <cmath>
#include <stdexcept>

namespace tessory::dev2 {
namespace {

using storage::DesktopSwitchError;
using Code = DesktopSwitchError::Case;
namespace SharingWire = sharing::SharingWire;

[[noreturn]] void failHostRecord(Code code) { throw DesktopSwitchError(code); }

// Names the development sharing storage, whose scope identifier is the same.
constexpr std::string_view kScopeLabel = "QV_DEV2_SHARING_STORAGE_V1\n";
static_assert(kScopeLabel.size() == 27);

bool isLabelCharacter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

void validateOriginHost(const std::string& origin) {
    constexpr std::string_view scheme = "https://";
    if (!origin.starts_with(scheme)) failHostRecord(Code::unsupportedConfiguration);
    const std::string_view host = std::string_view(origin).substr(scheme.size());
    // Anything a URL would read as port, path, query, fragment or user, or
    // that it would have to escape, leaves the origin other than scheme + host.
    if (host.empty() || host.find_first_of("/?#@:[]%\\ \t\r\n") != std::string_view::npos) {
        failHostRecord(Code::unsupportedConfiguration);
    }
    if (host.size() > 253) failHostRecord(Code::unsupportedConfiguration);
    if (std::any_of(host.begin(), host.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
        failHostRecord(Code::unsupportedConfiguration);
    }
    std::vector<std::string_view> labels;
    for (std::size_t start = 0;;) {
        const auto dot = host.find('.', start);
        labels.push_back(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (labels.size() < 2) failHostRecord(Code::unsupportedConfiguration);
    if (std::all_of(host.begin(), host.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; })) {
        failHostRecord(Code::unsupportedConfiguration);
    }
    for (const auto label : labels) {
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-' ||
            !std::all_of(label.begin(), label.end(), isLabelCharacter)) {
            failHostRecord(Code::unsupportedConfiguration);
        }
    }
}

const char* toRawText(DEV2HostSource::Kind kind) { return kind == DEV2HostSource::Kind::owned ? "owned" : "shared"; }
const char* toRawText(DEV2HostSource::OwnedKind kind) { return kind == DEV2HostSource::OwnedKind::oauth ? "oauth" : "json"; }

constexpr std::array<std::string_view, 7> kStageNames = {"prepared",     "stopped",  "writeIntent",   "written",
                                                         "launchIntent", "launched", "outcomeUnknown"};

std::string requiredText(const nlohmann::json& object, const char* key) {
    return object.at(key).get<std::string>();
}

std::optional<std::string> optionalText(const nlohmann::json& object, const char* key) {
    if (!object.contains(key)) return std::nullopt;
    return object.at(key).get<std::string>();
}

platform::Uuid requiredUuid(const nlohmann::json& object, const char* key) {
    const auto parsed = platform::Uuid::parse(requiredText(object, key));
    if (!parsed) throw std::invalid_argument("not a UUID");
    return *parsed;
}

} // namespace

// ---- Scope ----

DEV2HostScope::DEV2HostScope(std::string origin, std::string actorUserID, std::string deviceID)
    : origin(std::move(origin)), actorUserID(std::move(actorUserID)), deviceID(std::move(deviceID)) {
    identifier = deriveIdentifier(this->origin, this->actorUserID, this->deviceID);
    validate();
}

DEV2HostScope DEV2HostScope::stored(std::string origin, std::string actorUserID, std::string deviceID,
                                    std::string identifier) {
    DEV2HostScope scope;
    scope.origin = std::move(origin);
    scope.actorUserID = std::move(actorUserID);
    scope.deviceID = std::move(deviceID);
    scope.identifier = std::move(identifier);
    return scope;
}

std::string DEV2HostScope::deriveIdentifier(std::string_view origin, std::string_view actorUserID,
                                            std::string_view deviceID) {
    const std::vector<std::string> parts{std::string(origin), std::string(SharingWire::environment),
                                         std::string(SharingWire::audience), std::string(actorUserID),
                                         std::string(deviceID)};
    return SharingWire::digest(SharingWire::frame(kScopeLabel, std::span<const std::string>(parts), 8192));
}

void DEV2HostScope::validate() const {
    SharingWire::uuid(actorUserID);
    SharingWire::uuid(deviceID);
    validateOriginHost(origin);
    std::string derived;
    try {
        derived = deriveIdentifier(origin, actorUserID, deviceID);
    } catch (const sharing::SharingError&) {
        failHostRecord(Code::unsupportedConfiguration);
    }
    if (derived != identifier) failHostRecord(Code::unsupportedConfiguration);
}

// ---- Rows and sources ----

DEV2HostRowReference::DEV2HostRowReference(platform::Uuid rowID, platform::Uuid revision, std::string digest)
    : rowID(rowID), revision(revision), digest(std::move(digest)) {
    SharingWire::hash(this->digest);
}

DEV2HostRowReference DEV2HostRowReference::stored(platform::Uuid rowID, platform::Uuid revision, std::string digest) {
    DEV2HostRowReference row;
    row.rowID = rowID;
    row.revision = revision;
    row.digest = std::move(digest);
    return row;
}

DEV2HostSource DEV2HostSource::owned(platform::Uuid bindingID, OwnedKind sourceKind, DEV2HostRowReference row) {
    return DEV2HostSource{Kind::owned, bindingID, std::move(row), sourceKind, std::nullopt};
}

DEV2HostSource DEV2HostSource::shared(platform::Uuid bindingID, DEV2HostRowReference row, sharing::SharingGrant grant) {
    return DEV2HostSource{Kind::shared, bindingID, std::move(row), std::nullopt, std::move(grant)};
}

void DEV2HostSource::validate(const DEV2HostScope& scope, platform::WallTime now, bool requireLive) const {
    scope.validate();
    SharingWire::hash(row.digest);
    if (kind == Kind::owned) {
        if (!ownedKind || grant) failHostRecord(Code::invalidGrant);
        return;
    }
    if (!grant || ownedKind) failHostRecord(Code::invalidGrant);
    const auto& fields = grant->fields();
    const auto& context = fields.context.fields();
    if (row.rowID.lowercaseString() != context.grantID) failHostRecord(Code::invalidGrant);
    grant->validate();
    if (fields.state != sharing::SharingGrantState::accepted || fields.currentGrantEpoch != context.grantEpoch ||
        !fields.envelopeHash || context.recipientUserID != scope.actorUserID ||
        context.recipientDeviceID != scope.deviceID) {
        failHostRecord(Code::invalidGrant);
    }
    if (requireLive) {
        const auto notAfter = std::chrono::milliseconds(SharingWire::timeMilliseconds(context.notAfter));
        if (platform::WallTime(notAfter) <= now) failHostRecord(Code::expiredGrant);
    }
}

std::vector<std::string> DEV2HostSource::leafParts() const {
    if (kind == Kind::owned) return {"owned"};
    return {"shared", row.rowID.lowercaseString()};
}

std::vector<std::string> DEV2HostRemovalBinding::leafParts() const {
    if (!grantID_) return {"owned"};
    return {"shared", grantID_->lowercaseString()};
}

bool DEV2HostRemovalBinding::matches(const DEV2HostSource& source) const {
    if (source.bindingID != bindingID_) return false;
    if (!grantID_) return source.kind == DEV2HostSource::Kind::owned && source.ownedKind && !source.grant;
    return source.kind == DEV2HostSource::Kind::shared && !source.ownedKind && source.row.rowID == *grantID_ &&
        source.grant && source.grant->fields().context.fields().grantID == grantID_->lowercaseString();
}

// ---- Target ----

DEV2OpaqueHostTarget::DEV2OpaqueHostTarget(storage::DesktopLoginGrant grant,
                                           std::optional<platform::WallTime> sourceLastRefreshAt)
    : target_(std::move(grant), sourceLastRefreshAt) {
    if (!sourceLastRefreshAt) failHostRecord(Code::invalidGrant);
}

std::ostream& operator<<(std::ostream& out, const DEV2OpaqueHostTarget&) { return out << DEV2OpaqueHostTarget::kDescription; }

// ---- Stages ----

std::string_view toRaw(DEV2HostStage stage) noexcept { return kStageNames[static_cast<std::size_t>(stage)]; }

std::optional<DEV2HostStage> stageFromRaw(std::string_view text) noexcept {
    for (std::size_t index = 0; index < kStageNames.size(); ++index) {
        if (kStageNames[index] == text) return static_cast<DEV2HostStage>(index);
    }
    return std::nullopt;
}

// ---- Pending record ----

void DEV2HostPending::validate(const DEV2HostScope& expectedScope, const DEV2HostSource& expectedSource) const {
    if (schema != kSchema || domain != kDomain || owner != kOwner || purpose != kPurpose) failHostRecord(Code::conflict);
    if (!(scope == expectedScope) || !(source == expectedSource)) failHostRecord(Code::conflict);
    source.validate(scope, platform::WallTime{}, false);
    (void)SharingWire::time(createdAt);
    for (const auto* digest : {&initialHostDigest, &stoppedHostDigest}) {
        if (*digest) SharingWire::hash(**digest);
    }
    SharingWire::hash(targetHostDigest);
    SharingWire::hash(descriptorDigest);
    if (launchedInstanceDigest) SharingWire::hash(*launchedInstanceDigest);
}

platform::Bytes DEV2HostPending::encode() const {
    nlohmann::json row = {{"digest", source.row.digest},
                          {"revision", source.row.revision.uuidString()},
                          {"rowID", source.row.rowID.uuidString()}};
    nlohmann::json sourceObject = {{"bindingID", source.bindingID.uuidString()},
                                   {"kind", toRawText(source.kind)},
                                   {"row", std::move(row)}};
    if (source.grant) sourceObject["grant"] = source.grant->toJson();
    if (source.ownedKind) sourceObject["ownedKind"] = toRawText(*source.ownedKind);
    nlohmann::json document = {
        {"createdAt", createdAt},
        {"descriptorDigest", descriptorDigest},
        {"domain", domain},
        {"operationID", operationID.uuidString()},
        {"owner", owner},
        {"purpose", purpose},
        {"schema", schema},
        {"scope",
         {{"actorUserID", scope.actorUserID},
          {"deviceID", scope.deviceID},
          {"identifier", scope.identifier},
          {"origin", scope.origin}}},
        {"source", std::move(sourceObject)},
        {"stage", std::string(toRaw(stage))},
        {"targetHostDigest", targetHostDigest},
    };
    if (initialHostDigest) document["initialHostDigest"] = *initialHostDigest;
    if (stoppedHostDigest) document["stoppedHostDigest"] = *stoppedHostDigest;
    if (launchedInstanceDigest) document["launchedInstanceDigest"] = *launchedInstanceDigest;
    return platform::canonicalJsonBytes(document, {.keyOrder = platform::JsonKeyOrder::utf8Bytes, .escapeSlashes = false});
}

DEV2HostPending DEV2HostPending::decode(platform::ByteView bytes) {
    const auto document = platform::parseStrictJson(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
        {.maximumBytes = kMaximumDocumentBytes, .allowScalarTopLevel = false});
    const auto& scopeObject = document.at("scope");
    const auto& sourceObject = document.at("source");
    const auto& rowObject = sourceObject.at("row");
    const auto kindText = requiredText(sourceObject, "kind");
    if (kindText != "owned" && kindText != "shared") throw std::invalid_argument("unknown source kind");
    std::optional<DEV2HostSource::OwnedKind> ownedKind;
    if (const auto text = optionalText(sourceObject, "ownedKind")) {
        if (*text != "oauth" && *text != "json") throw std::invalid_argument("unknown owned kind");
        ownedKind = *text == "oauth" ? DEV2HostSource::OwnedKind::oauth : DEV2HostSource::OwnedKind::json;
    }
    std::optional<sharing::SharingGrant> grant;
    if (sourceObject.contains("grant")) {
        grant.emplace(sharing::SharingGrant::decodeJson(platform::JsonValueReader(sourceObject.at("grant"))));
    }
    const auto stage = stageFromRaw(requiredText(document, "stage"));
    if (!stage) throw std::invalid_argument("unknown stage");
    return DEV2HostPending{
        .schema = requiredText(document, "schema"),
        .domain = requiredText(document, "domain"),
        .owner = requiredText(document, "owner"),
        .purpose = requiredText(document, "purpose"),
        .scope = DEV2HostScope::stored(requiredText(scopeObject, "origin"), requiredText(scopeObject, "actorUserID"),
                                       requiredText(scopeObject, "deviceID"), requiredText(scopeObject, "identifier")),
        .source = DEV2HostSource{kindText == "owned" ? DEV2HostSource::Kind::owned : DEV2HostSource::Kind::shared,
                                 requiredUuid(sourceObject, "bindingID"),
                                 DEV2HostRowReference::stored(requiredUuid(rowObject, "rowID"),
                                                              requiredUuid(rowObject, "revision"),
                                                              requiredText(rowObject, "digest")),
                                 ownedKind, std::move(grant)},
        .operationID = requiredUuid(document, "operationID"),
        .createdAt = requiredText(document, "createdAt"),
        .initialHostDigest = optionalText(document, "initialHostDigest"),
        .stoppedHostDigest = optionalText(document, "stoppedHostDigest"),
        .targetHostDigest = requiredText(document, "targetHostDigest"),
        .descriptorDigest = requiredText(document, "descriptorDigest"),
        .stage = *stage,
        .launchedInstanceDigest = optionalText(document, "launchedInstanceDigest"),
    };
}

// ---- Instances and removal bounds ----

std::string instanceDigestText(const storage::DesktopAccessHostInstance& instance) {
    // Whole seconds and the fraction apart: the nanosecond count itself does
    // not fit a double exactly.
    const auto since = instance.launchedAt.time_since_epoch();
    const auto whole = std::chrono::floor<std::chrono::seconds>(since);
    const double seconds = static_cast<double>(whole.count()) +
        static_cast<double>((since - whole).count()) / 1e9;
    std::array<char, 64> buffer{};
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), seconds, std::chars_format::fixed);
    std::string secondsText(buffer.data(), written.ptr);
    if (secondsText.find('.') == std::string::npos) secondsText += ".0";
    // The bundle as an absolute file URL: unreserved bytes and "/" as they
    // are, every other byte percent-encoded.
    std::string url = "file://";
    for (const unsigned char c : instance.canonicalBundle.string()) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || c == '/') {
            url.push_back(static_cast<char>(c));
        } else {
            constexpr char kHex[] = "0123456789ABCDEF";
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return std::to_string(instance.pid) + "\n" + secondsText + "\n" + url;
}

std::string instanceDigest(const storage::DesktopAccessHostInstance& instance) {
    return SharingWire::digest(platform::asBytes(instanceDigestText(instance)));
}

void validateOwnedRemovalAssociation(const std::set<platform::Uuid>& bindingIDs,
                                     const std::set<platform::Uuid>& ownedRowIDs) {
    if ((bindingIDs.empty() && ownedRowIDs.empty()) || bindingIDs.size() > 512 || ownedRowIDs.size() > 512) {
        failHostRecord(Code::conflict);
    }
}

} // namespace tessory::dev2
