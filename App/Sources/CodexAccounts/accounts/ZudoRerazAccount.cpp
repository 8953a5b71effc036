#include "CodexAccounts/accounts/ZudoRerazAccount.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/CanonicalObjectWriter.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"
#include "TessoryPlatform/json/JsonEncoding.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

namespace tessory::app {

namespace {

// Account items carry no size bound of their own; this only keeps a damaged
// item from costing more than the keychain's own item cap.
constexpr std::size_t kMaximumAccountTextBytes = 16u * 1024u * 1024u;

std::optional<std::string> optionalText(platform::JsonObjectReader& object, std::string_view key) {
    auto value = object.optional(key);
    if (!value) return std::nullopt;
    return value->readString();
}

} // namespace

std::string ZudoRerazAccount::seatID() const {
    nlohmann::json pair = nlohmann::json::array({userID, accountID});
    return platform::sha256Hex(platform::canonicalJson(pair));
}

storage::DesktopLoginGrant ZudoRerazAccount::loginGrant() const {
    return storage::DesktopLoginGrant{accountID, userID,          accessToken, refreshToken,
                                      idToken,   oauthProvenance, loginOwnerID};
}

std::string ZudoRerazAccount::localCredentialDigest() const { return loginGrant().replacementDigest(); }

nlohmann::ordered_json oauthProvenanceJson(const storage::DesktopOAuthProvenance& provenance) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["issuer"] = provenance.issuer;
    object["clientID"] = provenance.clientID;
    return object;
}

// appendCanonicalJson() below writes the same members: a member added here goes there too.
nlohmann::ordered_json ZudoRerazAccount::toJson() const {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["accountID"] = accountID;
    object["userID"] = userID;
    if (name) object["name"] = *name;
    if (plan) object["plan"] = *plan;
    object["accessToken"] = accessToken;
    object["refreshToken"] = refreshToken;
    object["idToken"] = idToken;
    if (sourceLastRefreshAt) object["sourceLastRefreshAt"] = sourceLastRefreshAt->secondsSinceReferenceDate;
    object["refreshAt"] = refreshAt.secondsSinceReferenceDate;
    if (queueBindingID) object["queueBindingID"] = queueBindingID->uuidString();
    if (requiresGrantVerification) object["requiresGrantVerification"] = *requiresGrantVerification;
    if (desktopOwnershipBindingID) object["desktopOwnershipBindingID"] = desktopOwnershipBindingID->uuidString();
    if (oauthProvenance) object["oauthProvenance"] = oauthProvenanceJson(*oauthProvenance);
    if (loginOwnerID) object["loginOwnerID"] = *loginOwnerID;
    return object;
}

void ZudoRerazAccount::appendCanonicalJson(std::string& out) const {
    platform::CanonicalObjectWriter object;
    object.reserve(accessToken.size() + refreshToken.size() + idToken.size() + 512);
    object.text("accountID", accountID);
    object.text("userID", userID);
    if (name) object.text("name", *name);
    if (plan) object.text("plan", *plan);
    object.text("accessToken", accessToken);
    object.text("refreshToken", refreshToken);
    object.text("idToken", idToken);
    if (sourceLastRefreshAt) object.number("sourceLastRefreshAt", sourceLastRefreshAt->secondsSinceReferenceDate);
    object.number("refreshAt", refreshAt.secondsSinceReferenceDate);
    if (queueBindingID) object.text("queueBindingID", queueBindingID->uuidString());
    if (requiresGrantVerification) object.boolean("requiresGrantVerification", *requiresGrantVerification);
    if (desktopOwnershipBindingID) object.text("desktopOwnershipBindingID", desktopOwnershipBindingID->uuidString());
    if (oauthProvenance) {
        object.appended("oauthProvenance", [&](std::string& value) {
            platform::CanonicalObjectWriter provenance;
            provenance.text("issuer", oauthProvenance->issuer);
            provenance.text("clientID", oauthProvenance->clientID);
            provenance.appendTo(value);
        });
    }
    if (loginOwnerID) object.text("loginOwnerID", *loginOwnerID);
    object.appendTo(out);
}

ZudoRerazAccount ZudoRerazAccount::fromJson(const nlohmann::json& value) {
    platform::JsonValueReader root(value);
    auto object = root.object();
    ZudoRerazAccount account;
    account.accountID = object.required("accountID").readString();
    account.userID = object.required("userID").readString();
    account.name = optionalText(object, "name");
    account.plan = optionalText(object, "plan");
    account.accessToken = object.required("accessToken").readString();
    account.refreshToken = object.required("refreshToken").readString();
    account.idToken = object.required("idToken").readString();
    if (auto date = object.optional("sourceLastRefreshAt")) account.sourceLastRefreshAt = date->readSwiftDate();
    account.refreshAt = object.required("refreshAt").readSwiftDate();
    if (auto binding = object.optional("queueBindingID")) account.queueBindingID = binding->readUuid();
    if (auto flag = object.optional("requiresGrantVerification")) account.requiresGrantVerification = flag->readBool();
    if (auto binding = object.optional("desktopOwnershipBindingID")) {
        account.desktopOwnershipBindingID = binding->readUuid();
    }
    if (auto provenance = object.optional("oauthProvenance")) {
        auto members = provenance->object();
        account.oauthProvenance = storage::DesktopOAuthProvenance{members.required("issuer").readString(),
                                                                  members.required("clientID").readString()};
    }
    account.loginOwnerID = optionalText(object, "loginOwnerID");
    return account;
}

ZudoRerazAccount ZudoRerazAccount::decode(std::string_view text) {
    const auto document = platform::parseStrictJson(text, {.maximumBytes = kMaximumAccountTextBytes});
    return fromJson(document);
}

std::string ZudoRerazAccount::encoded() const {
    return platform::canonicalJson(toJson(), {.keyOrder = platform::JsonKeyOrder::asGiven});
}

std::ostream& operator<<(std::ostream& stream, const ZudoRerazAccount& account) {
    return stream << account.description();
}

ZudoRerazAccount::ZudoRerazAccount() = default;
ZudoRerazAccount::ZudoRerazAccount(const ZudoRerazAccount&) = default;
ZudoRerazAccount::ZudoRerazAccount(ZudoRerazAccount&&) noexcept = default;
ZudoRerazAccount& ZudoRerazAccount::operator=(const ZudoRerazAccount&) = default;
ZudoRerazAccount& ZudoRerazAccount::operator=(ZudoRerazAccount&&) noexcept = default;
ZudoRerazAccount::~ZudoRerazAccount() = default;

} // namespace tessory::app
