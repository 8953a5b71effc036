#pragma once
// The rules about cached failures: generation-4 cached command-line imports
// that failed before anything was sent and stay in the ledger, cancelled with
// their recovery revoked, as durable witnesses of the failure.
//
//   key                  the credential a failure is about, or nothing when a
//                        record is not such a failure;
//   dependencyDigestMap  the digest of every stored record by identifier;
//   dependenciesMatch    the records a failure refers to are unchanged;
//   containsReference,
//   isReferenced         whether a record is named by another;
//   duplicateLeaf        the newest redundant duplicate failure that may be
//                        removed, with the oldest one of the same key that stays.
//
// All are pure functions of their arguments; any thread. The digest function
// defaults to the record digest (SHA-256 of the canonical bytes), the version
// check to the record's supportedVersion() and the key to key(); a caller
// that decided them already for the same records hands its answers in.

#include "CodexAccounts/ledger/ZudoRerazCachedFailureRetryGate.hpp"
#include "CodexAccounts/ledger/ZudoRerazPendingImport.hpp"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::app {

struct ZudoRerazCachedFailurePolicy {
    ZudoRerazCachedFailurePolicy() = delete;

    static constexpr std::size_t kMaximumRecords = 128;

    using Digest = std::function<std::string(const ZudoRerazPendingImport&)>;
    using DigestMap = std::map<platform::Uuid, std::string>;
    using Supported = std::function<bool(const ZudoRerazPendingImport&)>;
    using Key = std::function<std::optional<ZudoRerazCachedFailureKey>(const ZudoRerazPendingImport&)>;

    // What the duplicate choice asks of each record. Requires: each answers
    // what its default would for the same record.
    struct RecordChecks {
        Digest digest = recordDigest;
        // Nothing: supportedVersion().
        Supported supported{};
        // Nothing: key() with the choice's owner and namespace.
        Key key{};
    };

    struct DuplicateLeaf {
        ZudoRerazPendingImport removed;
        ZudoRerazPendingImport witness;
    };

    static std::string recordDigest(const ZudoRerazPendingImport& record) { return record.digest(); }

    static std::optional<ZudoRerazCachedFailureKey> key(const ZudoRerazPendingImport& record, std::string_view owner,
                                                        std::string_view namespace_);
    // The same with the record's version check answered by `supported`.
    static std::optional<ZudoRerazCachedFailureKey> key(const ZudoRerazPendingImport& record, std::string_view owner,
                                                        std::string_view namespace_, const Supported& supported);

    // Throws ZudoRerazError(secureStorage) for more than 128 records or a repeated
    // identifier; a failure of `digest` passes unchanged.
    static DigestMap dependencyDigestMap(const std::vector<ZudoRerazPendingImport>& records,
                                         const Digest& digest = recordDigest);

    static bool dependenciesMatch(const ZudoRerazPendingImport& record, const DigestMap& recordDigests);

    // Some key, read as a UUID in either letter case, is `id`.
    static bool containsReference(const ledger::TextMap& map, const platform::Uuid& id);

    static bool isReferenced(const ZudoRerazPendingImport& record, const std::vector<ZudoRerazPendingImport>& records);

    static std::optional<DuplicateLeaf> duplicateLeaf(const std::vector<ZudoRerazPendingImport>& records,
                                                      const std::set<platform::Uuid>& eligibleIDs,
                                                      std::string_view owner, std::string_view namespace_,
                                                      const Digest& digest = recordDigest);
    static std::optional<DuplicateLeaf> duplicateLeaf(const std::vector<ZudoRerazPendingImport>& records,
                                                      const std::set<platform::Uuid>& eligibleIDs,
                                                      std::string_view owner, std::string_view namespace_,
                                                      const RecordChecks& checks);
};

} // namespace tessory::app
