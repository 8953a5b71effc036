#include "AccountController/refresh/ExternalSyncCurrency.hpp"

namespace tessory::app {

bool externalSyncIsCurrent(const ExternalCurrentSyncContext& context, const ExternalSyncCurrencyFacts& facts) {
    using Metadata = boundary::CodexCLIAccountMetadata;
    if (!facts.enabled || !facts.currentObservationEnabled || !facts.restored || !facts.loaded) return false;
    if (facts.blocked || facts.taskRunning || facts.desktopHostIsRunning != true) return false;
    if (facts.refreshGeneration != context.refreshGeneration) return false;
    const CachedCLIImportContext& source = context.source;
    if (facts.updateNamespace != source.namespace_ || facts.cliMetadataNamespace != source.namespace_) return false;
    if (facts.cliMetadataEpoch != source.metadataEpoch) return false;
    if (!facts.officialCLIAccount || !(*facts.officialCLIAccount == source.metadata)) return false;
    const Metadata& metadata = source.metadata;
    if (metadata.mode != Metadata::Mode::chatGPT || metadata.identitySource != Metadata::IdentitySource::fileUserInfo ||
        !metadata.workspaceVerified || metadata.verifiedUserID != context.expected.userID ||
        metadata.workspaceID != context.expected.accountID)
        return false;
    const double age = facts.now.secondsSinceReferenceDate - metadata.observedAt.secondsSinceReferenceDate;
    if (age < 0 || age > kExternalSyncObservationSeconds) return false;
    return facts.seatEpoch == source.seatEpoch;
}

} // namespace tessory::app
