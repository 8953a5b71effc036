#pragma once
// One ChatGPT login as it is shared: built from its fields under strict text
// rules, encoded as compact JSON with sorted keys for sealing, read back from
// an opened envelope under the same rules, and lent out as material for one
// call. Every refusal is SharingError(invalidData). Prints as
// "<protected-sharing-credential-payload>"; the material as
// "<protected-shared-credential>". Every text it holds is wiped when released.
// Immutable; any thread.

#include "TessorySharing/payload/ProtectedSharingPayload.hpp"

#include "TessoryPlatform/base/SecretMemory.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"
#include "TessoryPlatform/base/JsonDate.hpp"

#include <array>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tessory::sharing {

enum class SharingCredentialSource { oauth, json };

} // namespace tessory::sharing

template <>
struct tessory::platform::RawValueTable<tessory::sharing::SharingCredentialSource> {
    static constexpr std::array<std::pair<sharing::SharingCredentialSource, std::string_view>, 2> entries{{
        {sharing::SharingCredentialSource::oauth, "oauth"},
        {sharing::SharingCredentialSource::json, "json"},
    }};
};

namespace tessory::sharing {

class SharingCredentialPayload;

// The login in plain form, made only by SharingCredentialPayload::withMaterial.
class SharingCredentialMaterial {
public:
    SharingCredentialSource source;
    std::optional<platform::SwiftDate> sourceLastRefreshAt;
    platform::SecretString accountID;
    platform::SecretString userID;
    platform::SecretString idToken;
    platform::SecretString accessToken;
    platform::SecretString refreshToken;
    std::optional<platform::SecretString> displayName;

    SharingCredentialMaterial(const SharingCredentialMaterial&) = delete;
    SharingCredentialMaterial& operator=(const SharingCredentialMaterial&) = delete;
    SharingCredentialMaterial(SharingCredentialMaterial&&) noexcept = default;
    ~SharingCredentialMaterial();

    static constexpr std::string_view description() noexcept { return "<protected-shared-credential>"; }
    friend std::ostream& operator<<(std::ostream& stream, const SharingCredentialMaterial& material);

private:
    friend class SharingCredentialPayload;
    SharingCredentialMaterial() = default;
};

class SharingCredentialPayload {
public:
    static constexpr std::size_t kMaximumFieldBytes = 32'768;

    SharingCredentialPayload(SharingCredentialSource source, std::optional<platform::SwiftDate> sourceLastRefreshAt,
                             std::string_view accountID, std::string_view userID, std::string_view idToken,
                             std::string_view accessToken, std::string_view refreshToken,
                             std::optional<std::string_view> displayName);
    // Reads an opened payload back; the buffer is released (and wiped) whatever happens.
    explicit SharingCredentialPayload(ProtectedSharingPayload&& protectedPayload);

    ProtectedSharingPayload protectedPayload() const;

    template <class Body>
    decltype(auto) withMaterial(Body&& body) const {
        const SharingCredentialMaterial material = makeMaterial();
        return body(material);
    }

    static constexpr std::string_view description() noexcept { return "<protected-sharing-credential-payload>"; }
    friend std::ostream& operator<<(std::ostream& stream, const SharingCredentialPayload& payload);

    // The document as the payload holds it; public so the JSON reader can fill it.
    struct Document {
        std::int64_t payloadVersion = 1;
        SharingCredentialSource sourceKind = SharingCredentialSource::oauth;
        std::optional<platform::SecretString> sourceLastRefreshAt;
        platform::SecretString accountID;
        platform::SecretString userID;
        platform::SecretString idToken;
        platform::SecretString accessToken;
        platform::SecretString refreshToken;
        std::optional<platform::SecretString> displayName;

        void validate() const;
        Document() = default;
        Document(const Document&) = default;
        Document(Document&&) = default;
        Document& operator=(const Document&) = default;
        Document& operator=(Document&&) = default;
        ~Document();
    };

private:
    SharingCredentialMaterial makeMaterial() const;

    Document document_;
};

} // namespace tessory::sharing
