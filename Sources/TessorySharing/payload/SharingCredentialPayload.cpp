/*
 * Carries a login between plain fields, a checked document and the JSON bytes that get sealed.
 * Outgoing, the field constructor fills the document, validates it and makes a trial encoding, and
 * protectedPayload encodes it again for the seal. Incoming, the payload constructor takes over the
 * opened bytes, decodes them under an exact set of member names and applies the same validation.
 * Both directions meet in Document::validate, so a text rule changed there affects what can be
 * sent as well as what can be read. Temporary encodings are wiped once used.
 */
#include "TessorySharing/payload/SharingCredentialPayload.hpp"

#include "TessorySharingWire/errors/SharingError.hpp"
#include "TessorySharingWire/wire/SharingBody.hpp"
#include "TessorySharingWire/wire/SharingWire.hpp"

#include "TessoryPlatform/json/JsonDecoding.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <ostream>
#include <set>

namespace tessory::sharing {
namespace {

using platform::SecretString;

[[noreturn]] void invalidPayload() { throw SharingError(SharingErrorCase::invalidData); }

// Clears the capacity rather than the size, so characters left over from a longer earlier value go
// too. The length is not reset, so this is for texts that will not be read again.
void wipeText(SecretString& text) noexcept { platform::cleanseMemory(text.data(), text.capacity()); }
void wipeText(std::optional<SecretString>& text) noexcept {
    if (text) wipeText(*text);
}

bool strictlyForbidden(char32_t scalar) noexcept {
    return platform::isControl(scalar) || platform::isWhitespaceOrNewline(scalar);
}

// The limit counts UTF-8 bytes, not characters: "é" uses two. Control characters are refused in
// either mode; whitespaceAllowed relaxes only the whitespace rule.
void payloadString(std::string_view value, std::size_t limit, bool whitespaceAllowed, bool emptyAllowed) {
    if ((value.empty() && !emptyAllowed) || value.size() > limit || !platform::isValidUtf8(value)) invalidPayload();
    for (std::size_t offset = 0; offset < value.size();) {
        const auto decoded = platform::decodeCodePoint(value, offset);
        if (!decoded) invalidPayload();
        if (whitespaceAllowed ? platform::isControl(decoded->value) : strictlyForbidden(decoded->value)) {
            invalidPayload();
        }
        offset += decoded->length;
    }
}

void strictText(std::string_view value) {
    payloadString(value, SharingCredentialPayload::kMaximumFieldBytes, false, false);
}

// "yyyy-MM-ddTHH:mm:ss.SSSZ" of a time, its fraction cut to milliseconds.
std::string wireTime(platform::SwiftDate time) {
    const double unixSeconds = time.unixSeconds();
    // A NaN would slip through both range comparisons below and reach the integer cast, which is
    // undefined for it.
    if (!std::isfinite(unixSeconds)) invalidPayload();
    const double milliseconds = std::floor(unixSeconds * 1000.0);
    // Beyond year 9999 (or before year 1) the text would not have four digits.
    if (milliseconds < -62'135'596'800'000.0 || milliseconds > 253'402'300'799'999.0) invalidPayload();
    const auto whole = static_cast<std::int64_t>(milliseconds);
    // Rounding down, here and in the milliseconds above, keeps times before 1970 right. For
    // -0.0005 s the milliseconds floor to -1, the day to 1969-12-31, and the rest of the day is
    // 86,399,999 ms, giving 23:59:59.999. Truncation toward zero would leave a negative time of
    // day.
    const auto days = std::chrono::floor<std::chrono::days>(std::chrono::milliseconds(whole));
    const std::chrono::year_month_day date{std::chrono::sys_days(days)};
    const std::int64_t ofDay = whole - std::chrono::duration_cast<std::chrono::milliseconds>(days).count();
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<long long>(ofDay / 3'600'000), static_cast<long long>(ofDay / 60'000 % 60),
                  static_cast<long long>(ofDay / 1000 % 60), static_cast<long long>(ofDay % 1000));
    return text;
}

// Escaping these three characters is enough because validation has refused control characters in
// the texts that reach this point. Other bytes pass unchanged, and multi-byte UTF-8 cannot contain
// one of the three by accident. "a/b" is written as "a\/b", so a text can grow to twice its size.
void appendString(SecretString& out, std::string_view value) {
    out.push_back('"');
    for (const char character : value) {
        if (character == '"' || character == '\\' || character == '/') out.push_back('\\');
        out.push_back(character);
    }
    out.push_back('"');
}

// An absent value is written as null instead of being left out, because payloadKeys demands that
// each name be present.
void appendOptional(SecretString& out, const std::optional<SecretString>& value) {
    if (value) {
        appendString(out, *value);
    } else {
        out += "null";
    }
}

// Exactly these member names, each once (the body decoder has refused repeats).
void payloadKeys(const platform::JsonValueReader& value, std::initializer_list<std::string_view> expected) {
    auto object = value.object();
    // The count and the lookups work together: an unknown name next to a complete set fails the
    // count, and an unknown name in place of an expected one fails the lookup.
    if (object.size() != expected.size()) invalidPayload();
    for (const auto name : expected) {
        if (!object.contains(name)) invalidPayload();
    }
}

SecretString secretText(const platform::JsonValueReader& value) { return SecretString(value.stringRef()); }

std::optional<SecretString> optionalSecretText(const platform::JsonValueReader& value) {
    if (value.isNull()) return std::nullopt;
    return secretText(value);
}

// Gives the body decoder a type with a decodeJson function while Document itself stays free of
// JSON code.
struct DecodedDocument {
    SharingCredentialPayload::Document document;

    static DecodedDocument decodeJson(const platform::JsonValueReader& value) {
        payloadKeys(value,
                    {"payloadVersion", "sourceKind", "sourceLastRefreshAt", "identity", "credentials", "displayName"});
        auto object = value.object();
        DecodedDocument decoded;
        auto& document = decoded.document;
        document.payloadVersion = object.required("payloadVersion").readInt64();
        const auto source = platform::fromRaw<SharingCredentialSource>(object.required("sourceKind").stringRef());
        if (!source) invalidPayload();
        document.sourceKind = *source;
        document.sourceLastRefreshAt = optionalSecretText(object.required("sourceLastRefreshAt"));
        const auto identityValue = object.required("identity");
        payloadKeys(identityValue, {"accountID", "userID"});
        auto identity = identityValue.object();
        document.accountID = secretText(identity.required("accountID"));
        document.userID = secretText(identity.required("userID"));
        const auto credentialsValue = object.required("credentials");
        payloadKeys(credentialsValue, {"idToken", "accessToken", "refreshToken"});
        auto credentials = credentialsValue.object();
        document.idToken = secretText(credentials.required("idToken"));
        document.accessToken = secretText(credentials.required("accessToken"));
        document.refreshToken = secretText(credentials.required("refreshToken"));
        document.displayName = optionalSecretText(object.required("displayName"));
        document.validate();
        return decoded;
    }
};

// Writes the members by hand in sorted order at both levels, with no whitespace, so equal
// documents give equal bytes. A new member has to go in at its sorted place and also be added to
// the name lists in decodeJson.
SecretString encoded(const SharingCredentialPayload::Document& document) {
    SecretString out;
    out.reserve(256 + document.idToken.size() + document.accessToken.size() + document.refreshToken.size());
    out += "{\"credentials\":{\"accessToken\":";
    appendString(out, document.accessToken);
    out += ",\"idToken\":";
    appendString(out, document.idToken);
    out += ",\"refreshToken\":";
    appendString(out, document.refreshToken);
    out += "},\"displayName\":";
    appendOptional(out, document.displayName);
    out += ",\"identity\":{\"accountID\":";
    appendString(out, document.accountID);
    out += ",\"userID\":";
    appendString(out, document.userID);
    out += "},\"payloadVersion\":";
    out += std::to_string(document.payloadVersion);
    out += ",\"sourceKind\":";
    appendString(out, platform::toRaw(document.sourceKind));
    out += ",\"sourceLastRefreshAt\":";
    appendOptional(out, document.sourceLastRefreshAt);
    out += '}';
    // The limit applies to the escaped whole, so fields that pass one by one can still fail here:
    // two tokens of 20,000 bytes are each within the field limit but together exceed 32,768. The
    // wipe comes first because invalidPayload does not return.
    if (out.size() > ProtectedSharingPayload::kMaximumBytes) {
        wipeText(out);
        invalidPayload();
    }
    return out;
}

} // namespace

void SharingCredentialPayload::Document::validate() const {
    if (payloadVersion != 1) invalidPayload();
    strictText(accountID);
    strictText(userID);
    strictText(idToken);
    strictText(accessToken);
    strictText(refreshToken);
    // Parsed only for its refusal; the text itself stays in the document, and makeMaterial parses
    // it again.
    if (sourceLastRefreshAt) (void)SharingWire::time(*sourceLastRefreshAt);
    // The display name alone may be empty or contain whitespace. An empty name stays distinct from
    // an absent one, as "" and null in the JSON.
    if (displayName) payloadString(*displayName, kMaximumFieldBytes, true, true);
}

// Also runs when a SharingCredentialPayload constructor throws, since document_ is complete before
// the constructor body starts; tokens already copied in are wiped on a refusal too. A new text
// member must be added here.
SharingCredentialPayload::Document::~Document() {
    wipeText(sourceLastRefreshAt);
    wipeText(accountID);
    wipeText(userID);
    wipeText(idToken);
    wipeText(accessToken);
    wipeText(refreshToken);
    wipeText(displayName);
}

// withMaterial destroys its material as soon as the body returns or throws, so a view or reference
// into these texts must not outlive that call.
SharingCredentialMaterial::~SharingCredentialMaterial() {
    wipeText(accountID);
    wipeText(userID);
    wipeText(idToken);
    wipeText(accessToken);
    wipeText(refreshToken);
    wipeText(displayName);
}

SharingCredentialPayload::SharingCredentialPayload(SharingCredentialSource source,
                                                   std::optional<platform::SwiftDate> sourceLastRefreshAt,
                                                   std::string_view accountID, std::string_view userID,
                                                   std::string_view idToken, std::string_view accessToken,
                                                   std::string_view refreshToken,
                                                   std::optional<std::string_view> displayName) {
    if (sourceLastRefreshAt) {
        // The time is cut to whole milliseconds here, so the material later gives back that value
        // and not the finer one passed in.
        std::string text = wireTime(*sourceLastRefreshAt);
        (void)SharingWire::time(text);
        document_.sourceLastRefreshAt.emplace(text);
    }
    document_.sourceKind = source;
    document_.accountID = accountID;
    document_.userID = userID;
    document_.idToken = idToken;
    document_.accessToken = accessToken;
    document_.refreshToken = refreshToken;
    if (displayName) document_.displayName.emplace(*displayName);
    document_.validate();
    // Encoded just to apply the size limit, so an oversized login is refused at construction
    // instead of later, when protectedPayload is called.
    SecretString bytes = encoded(document_);
    wipeText(bytes);
}

SharingCredentialPayload::SharingCredentialPayload(ProtectedSharingPayload&& protectedPayload) {
    // Moving into a local ties the buffer's release to leaving this constructor, by return or by
    // exception, rather than to the lifetime of the caller's object.
    const ProtectedSharingPayload consumed = std::move(protectedPayload);
    try {
        auto decoded =
            SharingWire::decodeBody<DecodedDocument>(consumed.bytes(), ProtectedSharingPayload::kMaximumBytes);
        decoded.document.validate();
        document_ = std::move(decoded.document);
    } catch (...) {
        // The catch takes any exception, not just SharingError, so malformed JSON, a wrong name
        // and a broken text rule look the same to the caller.
        invalidPayload();
    }
}

ProtectedSharingPayload SharingCredentialPayload::protectedPayload() const {
    SecretString text = encoded(document_);
    // The payload copies the bytes, so the encoded text can be wiped straight after. Its size
    // check cannot fail here, as encoded has already applied the same limit.
    ProtectedSharingPayload payload(platform::asBytes(text));
    wipeText(text);
    return payload;
}

SharingCredentialMaterial SharingCredentialPayload::makeMaterial() const {
    SharingCredentialMaterial material;
    material.source = document_.sourceKind;
    if (document_.sourceLastRefreshAt) {
        try {
            // The text was already parsed by validate, so a failure is not expected; if one
            // occurs, the material simply carries no refresh time.
            material.sourceLastRefreshAt = SharingWire::time(*document_.sourceLastRefreshAt);
        } catch (const SharingError&) {}
    }
    material.accountID = document_.accountID;
    material.userID = document_.userID;
    material.idToken = document_.idToken;
    material.accessToken = document_.accessToken;
    material.refreshToken = document_.refreshToken;
    material.displayName = document_.displayName;
    return material;
}

std::ostream& operator<<(std::ostream& stream, const SharingCredentialMaterial&) {
    return stream << SharingCredentialMaterial::description();
}

std::ostream& operator<<(std::ostream& stream, const SharingCredentialPayload&) {
    return stream << SharingCredentialPayload::description();
}

ProtectedSharingPayload::ProtectedSharingPayload(platform::ByteView bytes) {
    if (bytes.size() > kMaximumBytes) throw SharingError(SharingErrorCase::invalidData);
    bytes_.assign(bytes.begin(), bytes.end());
}

ProtectedSharingPayload::ProtectedSharingPayload(Storage&& bytes) {
    // Checked before the move, so on a refusal the caller's buffer is untouched and still the
    // caller's to release.
    if (bytes.size() > kMaximumBytes) throw SharingError(SharingErrorCase::invalidData);
    bytes_ = std::move(bytes);
}

std::ostream& operator<<(std::ostream& stream, const ProtectedSharingPayload&) {
    return stream << ProtectedSharingPayload::description();
}

} // namespace tessory::sharing
