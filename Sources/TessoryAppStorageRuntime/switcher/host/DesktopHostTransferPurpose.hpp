#pragma once
// Why a login is about to reach the desktop application: a current-access
// handoff or a held-source replacement (each with its operation identifier),
// or the recovery of an ordinary switch (with the lower-case hexadecimal
// SHA-256 of the journal bytes being recovered). Equal when case and payload
// are; a handoff and a replacement with the same identifier differ.
//
// It is the first argument of the optional transfer authorisation that
// recovery, the replacement and the handoff take: a callback given the purpose
// and the logins involved, which throws to stop the operation before the
// login reaches the host (its error passes through unchanged).

#include "TessoryAppStorageRuntime/vocabulary/DesktopLoginGrant.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <functional>
#include <string>
#include <vector>

namespace tessory::storage {

struct DesktopHostTransferPurpose {
    enum class Kind { currentAccessHandoff, heldSourceReplacement, ordinaryRecovery };

    Kind kind = Kind::currentAccessHandoff;
    platform::Uuid operationID; // the two operation cases
    std::string journalDigest; // ordinaryRecovery

    static DesktopHostTransferPurpose currentAccessHandoff(platform::Uuid id) {
        return {Kind::currentAccessHandoff, id, {}};
    }
    static DesktopHostTransferPurpose heldSourceReplacement(platform::Uuid id) {
        return {Kind::heldSourceReplacement, id, {}};
    }
    static DesktopHostTransferPurpose ordinaryRecovery(std::string journalDigest) {
        return {Kind::ordinaryRecovery, {}, std::move(journalDigest)};
    }

    bool operator==(const DesktopHostTransferPurpose&) const = default;
};

using DesktopTransferAuthorization =
    std::function<void(const DesktopHostTransferPurpose&, const std::vector<DesktopLoginGrant>&)>;

} // namespace tessory::storage
