#pragma once
// The decision, free of any window access, whether the one dialog the desktop
// application shows after it was asked to quit is its ordinary quit
// confirmation, whether confirming it may interrupt work the dialog warns of,
// and the hand-out of that dialog for confirmation at most once per quit
// attempt. The host observes the application's windows, creates one gate per
// quit attempt (after recording the windows present before asking it to
// quit), calls reserve() with every dialog it sees, and presses the quit
// button only of the dialog whose identity reserve() returned.
//
// The recognised texts are the application's own, in English and Simplified
// Chinese, compared as whole texts (canonical equivalence; no trimming, no
// case folding). A gate is a value owned by the one quit attempt; reserve()
// changes it in place and takes no lock.

#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tessory::storage {

struct DesktopHostQuitDialog {
    platform::Uuid identity; // the host's identifier of the window for this quit attempt
    bool isNativeModal = false;
    std::string title;
    std::string detail;
    std::string quitLabel;
    std::string cancelLabel;
    bool buttonsEnabled = false;

    bool operator==(const DesktopHostQuitDialog&) const = default;
};

enum class DesktopHostQuitConfirmationErrorCase {
    accessibilityRequired,
    existingModal,
    protectedWork,
    unrecognizedDialog,
    unavailable,
};

} // namespace tessory::storage

template <>
struct tessory::platform::RawValueTable<tessory::storage::DesktopHostQuitConfirmationErrorCase> {
    using E = tessory::storage::DesktopHostQuitConfirmationErrorCase;
    static constexpr std::array<std::pair<E, std::string_view>, 5> entries{{
        {E::accessibilityRequired, "accessibilityRequired"},
        {E::existingModal, "existingModal"},
        {E::protectedWork, "protectedWork"},
        {E::unrecognizedDialog, "unrecognizedDialog"},
        {E::unavailable, "unavailable"},
    }};
};

namespace tessory::storage {

class DesktopHostQuitConfirmationError
    : public platform::CaseError<DesktopHostQuitConfirmationErrorCase, std::runtime_error> {
public:
    explicit DesktopHostQuitConfirmationError(Case code);
};

class DesktopHostQuitConfirmationGate {
public:
    // Throws accessibilityRequired when not trusted (whatever existingModal
    // says), existingModal when trusted and a modal window was already there.
    DesktopHostQuitConfirmationGate(std::unordered_set<platform::Uuid> baselineWindowIDs, bool existingModal,
                                    bool trusted, bool permitsTaskInterruption);

    // The identity of the one dialog the host may now confirm, or nothing
    // (nothing present, or a dialog was already handed out). Throws
    // unrecognizedDialog (several dialogs, a baseline window, not a native
    // modal, disabled buttons, an application other than "ChatGPT" or
    // "Codex", unrecognised texts) or protectedWork (a work warning while
    // interruption is not permitted); a failing call changes nothing.
    std::optional<platform::Uuid> reserve(const std::vector<DesktopHostQuitDialog>& dialogs, std::string_view appName);

    bool confirmationAttempted() const noexcept { return confirmationAttempted_; }
    bool permitsTaskInterruption() const noexcept { return permitsTaskInterruption_; }
    const std::unordered_set<platform::Uuid>& baselineWindowIDs() const noexcept { return baselineWindowIDs_; }

    // The six warnings of work that confirming would interrupt, for `name`.
    static std::vector<std::string> englishWorkWarnings(std::string_view name);
    static std::vector<std::string> chineseWorkWarnings(std::string_view name);

private:
    std::unordered_set<platform::Uuid> baselineWindowIDs_;
    bool permitsTaskInterruption_;
    bool confirmationAttempted_ = false;
};

} // namespace tessory::storage
