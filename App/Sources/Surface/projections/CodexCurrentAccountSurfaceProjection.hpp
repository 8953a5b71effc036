#pragma once
// What the panel holds about the account the official Codex host uses now. No
// owning host is wired to read it, so the panel keeps the start projection for
// the whole run: unavailable, not observed, nothing may change. A value; any
// thread.

#include "TessoryCodexIntegration/accounts/CodexAccountSessionVocabulary.hpp"
#include "TessoryCodexIntegration/compatibility/CodexObservationFreshness.hpp"

#include <string>

namespace tessory::app {

enum class CodexCurrentAccountSurfaceState { current, unknown, stale, conflict, unavailable };
enum class CodexCurrentAccountSurfaceEvidenceKind { production, previewFixture };

struct CodexCurrentAccountSurfaceProjection {
    CodexCurrentAccountSurfaceState state = CodexCurrentAccountSurfaceState::unavailable;
    codexintegration::CodexAccountSessionCapability capability =
        codexintegration::CodexAccountSessionCapability::notObserved;
    codexintegration::CodexObservationFreshness freshness = codexintegration::CodexObservationFreshness::unknown;
    CodexCurrentAccountSurfaceEvidenceKind evidenceKind = CodexCurrentAccountSurfaceEvidenceKind::production;
    std::string sourceLabel = "Owning Host · 未注入";
    codexintegration::CodexAccountSessionCapability accountSwitchState =
        codexintegration::CodexAccountSessionCapability::switchingUnsupported;
    bool mutationEnabled = false;

    friend bool operator==(const CodexCurrentAccountSurfaceProjection&,
                           const CodexCurrentAccountSurfaceProjection&) = default;

    // What start-up gives the panel.
    static CodexCurrentAccountSurfaceProjection start() { return {}; }
};

} // namespace tessory::app
