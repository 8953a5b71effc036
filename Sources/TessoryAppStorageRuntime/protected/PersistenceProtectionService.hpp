#pragma once
// Seals a value that is about to be stored into a ProtectedPersistenceBlob,
// and opens it again, at the protection tier its data classification demands:
//
//   publicOperational     integrity_only or higher  (SHA-256 digest)
//   privateOperational    authenticated or higher   (HMAC-SHA256 code)
//   sensitiveOperational  encrypted                 (AES-256-GCM, 12-byte nonce)
//   credentialMaterial    refused, sealing and opening alike
//
// The payload is the value's canonical JSON (sorted keys, no white space, at
// most 4 MiB); digest, code and associated data are bound to a framed header
// naming the format, schema, tier and key, so a blob cannot be re-labelled.
// Opening checks the stored bytes themselves and decodes them; a value is
// never encoded again for checking. Keys come from the caller only.
// Stateless: every call may run on any thread at once. A failure throws
// PersistenceProtectionError and returns nothing partial.

#include "TessoryAppStorageRuntime/protected/PersistenceProtectionError.hpp"
#include "TessoryAppStorageRuntime/protected/PersistenceProtectionKey.hpp"
#include "TessoryAppStorageRuntime/protected/ProtectedPersistenceBlob.hpp"
#include "TessoryPlatform/base/Bytes.hpp"

#include <nlohmann/json.hpp>

#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace tessory::storage {

enum class PersistenceDataClassification {
    publicOperational,
    privateOperational,
    sensitiveOperational,
    credentialMaterial,
};

// The lowest tier a classification admits; nothing for credential material.
std::optional<PersistenceProtectionTier> lowestAdmittedTier(PersistenceDataClassification classification) noexcept;

class PersistenceProtectionService {
public:
    PersistenceProtectionService() = delete;

    // Seals the JSON value. A requested tier below the classification's
    // lowest is policyViolation; none requested means the lowest. The key
    // context is required for authenticated and encrypted and ignored for
    // integrity_only.
    static ProtectedPersistenceBlob seal(const nlohmann::json& value, PersistenceDataClassification classification,
                                         std::optional<PersistenceProtectionTier> tier,
                                         const PersistenceProtectionKeyContext* keyContext);

    // Checks the blob against the expected classification and the key and
    // returns its payload bytes, verified (and deciphered).
    static platform::Bytes openPayload(const ProtectedPersistenceBlob& blob,
                                       PersistenceDataClassification expectedClassification,
                                       const PersistenceProtectionKeyContext* keyContext);

    // openPayload, then the payload read as JSON and handed to `decode`
    // (a function of const nlohmann::json& returning the value). A
    // PersistenceProtectionError from `decode` passes unchanged; any other
    // failure to read or decode is invalidEncoding.
    template <class Decode>
    static auto open(const ProtectedPersistenceBlob& blob, PersistenceDataClassification expectedClassification,
                     const PersistenceProtectionKeyContext* keyContext, Decode&& decode)
        -> decltype(decode(std::declval<const nlohmann::json&>())) {
        return decodePayload(openPayload(blob, expectedClassification, keyContext), std::forward<Decode>(decode));
    }

    // The second half of open: payload bytes openPayload returned, read as
    // JSON and handed to `decode`, with open's errors.
    template <class Decode>
    static auto decodePayload(const platform::Bytes& openedPayload, Decode&& decode)
        -> decltype(decode(std::declval<const nlohmann::json&>())) {
        const nlohmann::json payload = parsePayload(openedPayload);
        try {
            return std::forward<Decode>(decode)(payload);
        } catch (const PersistenceProtectionError&) {
            throw;
        } catch (const std::exception&) {
            throw PersistenceProtectionError(PersistenceProtectionError::Case::invalidEncoding);
        }
    }

    // The framing and header that digests, codes and associated data cover;
    // public so tests can check them byte for byte.
    static platform::Bytes framed(std::initializer_list<platform::ByteView> parts);
    static platform::Bytes header(PersistenceProtectionTier tier,
                                  const std::optional<PersistenceProtectionKeyReference>& keyReference);

private:
    static nlohmann::json parsePayload(const platform::Bytes& payload);
};

// Opens many blobs with one key, as PersistenceProtectionService::openPayload
// does each: the cipher's key schedule is made once for all of them rather
// than for every blob, and wiped when the opener is destroyed. Keep it no
// longer than the work at hand. The key context must outlive it. One thread at
// a time.
class PersistenceProtectionOpener {
public:
    explicit PersistenceProtectionOpener(const PersistenceProtectionKeyContext* keyContext);
    ~PersistenceProtectionOpener();
    PersistenceProtectionOpener(const PersistenceProtectionOpener&) = delete;
    PersistenceProtectionOpener& operator=(const PersistenceProtectionOpener&) = delete;

    platform::Bytes openPayload(const ProtectedPersistenceBlob& blob,
                                PersistenceDataClassification expectedClassification);

private:
    struct Cipher;
    const PersistenceProtectionKeyContext* keyContext_;
    std::unique_ptr<Cipher> cipher_; // made on the first encrypted blob
};

} // namespace tessory::storage
