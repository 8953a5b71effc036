#pragma once
// What a pass over the import ledger decides about its records, once per
// distinct canonical bytes: whether a record is supported, its digest, and its
// cached-failure key for an owner and namespace. Each depends only on the
// record's canonical bytes, so a record read again with the same bytes is not
// validated again, while a record with any other bytes (under the same
// identifier or not) is decided afresh.
//
// Owned by one pass and dropped with it: nothing decided here outlives the
// ledger readings it served. The verdicts are those of the record's own
// supportedVersion(), digest() and ZudoRerazCachedFailurePolicy::key().
// Not thread-safe: one thread at a time.

#include "CodexAccounts/ledger/ZudoRerazCachedFailureRetryGate.hpp"
#include "CodexAccounts/ledger/ZudoRerazPendingImport.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::app {

class ZudoRerazRecordVerdicts {
public:
    // Each requires: `bytes` are `record`'s canonical bytes.
    bool supported(const ZudoRerazPendingImport& record, std::string_view bytes);
    const std::string& digest(const ZudoRerazPendingImport& record, std::string_view bytes);
    const std::optional<ZudoRerazCachedFailureKey>& cachedFailureKey(const ZudoRerazPendingImport& record,
                                                                     std::string_view bytes, std::string_view owner,
                                                                     std::string_view namespace_);

    // How many distinct record bytes were decided.
    std::size_t size() const noexcept;

private:
    struct Verdict {
        std::string bytes{};
        std::optional<bool> supported{};
        std::optional<std::string> digest{};
        // The key, with the owner and namespace it was asked for.
        std::optional<std::pair<std::string, std::string>> keyScope{};
        std::optional<ZudoRerazCachedFailureKey> key{};
    };

    Verdict& of(const ZudoRerazPendingImport& record, std::string_view bytes);

    // By the record's identifier, which its bytes hold: a lookup compares the
    // few byte strings of one identifier only.
    std::map<platform::Uuid, std::vector<Verdict>> byIdentifier_;
};

} // namespace tessory::app
