#include "CodexAccounts/ledger/ZudoRerazRecordVerdicts.hpp"

#include "CodexAccounts/ledger/ZudoRerazCachedFailurePolicy.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"

namespace tessory::app {

ZudoRerazRecordVerdicts::Verdict& ZudoRerazRecordVerdicts::of(const ZudoRerazPendingImport& record,
                                                              std::string_view bytes) {
    auto& verdicts = byIdentifier_[record.id];
    for (auto& verdict : verdicts)
        if (verdict.bytes == bytes) return verdict;
    return verdicts.emplace_back(Verdict{.bytes = std::string(bytes)});
}

bool ZudoRerazRecordVerdicts::supported(const ZudoRerazPendingImport& record, std::string_view bytes) {
    auto& verdict = of(record, bytes);
    if (!verdict.supported) verdict.supported = record.supportedVersion();
    return *verdict.supported;
}

const std::string& ZudoRerazRecordVerdicts::digest(const ZudoRerazPendingImport& record, std::string_view bytes) {
    auto& verdict = of(record, bytes);
    if (!verdict.digest) verdict.digest = platform::sha256Hex(bytes);
    return *verdict.digest;
}

const std::optional<ZudoRerazCachedFailureKey>&
ZudoRerazRecordVerdicts::cachedFailureKey(const ZudoRerazPendingImport& record, std::string_view bytes,
                                          std::string_view owner, std::string_view namespace_) {
    auto& verdict = of(record, bytes);
    if (!verdict.keyScope || verdict.keyScope->first != owner || verdict.keyScope->second != namespace_) {
        if (!verdict.supported) verdict.supported = record.supportedVersion();
        const bool supported = *verdict.supported;
        verdict.key = ZudoRerazCachedFailurePolicy::key(
            record, owner, namespace_, [supported](const ZudoRerazPendingImport&) { return supported; });
        verdict.keyScope.emplace(owner, namespace_);
    }
    return verdict.key;
}

std::size_t ZudoRerazRecordVerdicts::size() const noexcept {
    std::size_t count = 0;
    for (const auto& [id, verdicts] : byIdentifier_) count += verdicts.size();
    return count;
}

} // namespace tessory::app
