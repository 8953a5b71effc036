#pragma once
// The reader that could ask the official Codex host which account it uses,
// through its owning-host account bridge. No owning host is wired to answer
// here and nothing asks the reader: the panel keeps the start projection for
// the whole run. The read runs as a main-thread task; the adapter must
// outlive it.

#include "Surface/projections/CodexCurrentAccountSurfaceProjection.hpp"
#include "TessoryCodexIntegration/accounts/CodexAccountSessionSnapshot.hpp"
#include "TessoryCodexIntegration/accounts/CodexOwningHostAccountRead.hpp"
#include "TessoryFoundation/records/FoundationDate.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessory::app {

// The statement a host's snapshot makes: unavailable when no host was
// reached, stale or conflicting when the snapshot was refused for that,
// current only for one fresh active account; nothing may change.
CodexCurrentAccountSurfaceProjection
codexCurrentAccountProjection(const codexintegration::CodexAccountSessionSnapshot& snapshot,
                              CodexCurrentAccountSurfaceEvidenceKind evidenceKind);

// A preview of the current account chosen at launch. No launch argument
// chooses one: start-up resolves its empty list, and every list, to none.
enum class PreviewCodexCurrentAccountLaunchSelection { current, unknown, stale, conflict, unavailable };
std::optional<PreviewCodexCurrentAccountLaunchSelection>
resolvePreviewCodexCurrentAccountLaunchSelection(const std::vector<std::string>& arguments);

// What the coordinator would read the current account through; it holds one
// and never asks it.
class CodexCurrentAccountSurfaceReading {
public:
    virtual ~CodexCurrentAccountSurfaceReading() = default;
    virtual platform::Task<CodexCurrentAccountSurfaceProjection> read() const = 0;
};

class CodexCurrentAccountSurfaceAdapter final : public CodexCurrentAccountSurfaceReading {
public:
    using Now = std::function<foundation::FoundationDate()>;

    CodexCurrentAccountSurfaceAdapter(codexintegration::CodexOwningHostAccountReadBridge bridge,
                                      CodexCurrentAccountSurfaceEvidenceKind evidenceKind, Now now);

    // The production adapter: the bridge over the owning-host client that
    // reaches no host, production evidence, the current time.
    static CodexCurrentAccountSurfaceAdapter bootstrap(const std::vector<std::string>& arguments);

    // Asks the bridge once, at the clock's time, and states what it saw.
    platform::Task<CodexCurrentAccountSurfaceProjection> read() const override;

    CodexCurrentAccountSurfaceEvidenceKind evidenceKind() const noexcept { return evidenceKind_; }

private:
    codexintegration::CodexOwningHostAccountReadBridge bridge_;
    CodexCurrentAccountSurfaceEvidenceKind evidenceKind_;
    Now now_;
};

} // namespace tessory::app
