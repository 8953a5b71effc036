#pragma once
// Two actions of the workspace home's utility cards, decided here so the
// home's views only call them: opening the clipboard (in place on the home,
// as its own page elsewhere) and connecting the music module, one connection
// at a time, never while an update installs, and telling the update
// coordinator when the request is over so a waiting installation can go on.
// Main thread only.

#include <functional>
#include <string>

namespace tessory::app {

class WorkspaceHomeUtilityActions {
public:
    enum class ClipboardOpening { expandCardInPlace, openClipboardPage };
    static ClipboardOpening clipboardOpening(const std::string& productPage) noexcept {
        return productPage == "home" ? ClipboardOpening::expandCardInPlace : ClipboardOpening::openClipboardPage;
    }

    // Whether the clipboard card may take the keyboard: only the expanded
    // clipboard card of the open home, with the module on, nothing being
    // typed elsewhere on the surface, no add-account choice, update
    // installation or quit question.
    struct ClipboardFocusFacts {
        bool clipboardExpanded = false;
        bool homePage = false;
        bool controlCenter = false;
        bool clipboardEnabled = false;
        bool notchVisible = false;
        bool surfaceVisible = false;
        bool updateInstallationLocked = false;
        bool textEntryActive = false;
        bool addPresented = false;
        bool quitConfirmationInactive = true;
    };
    static bool clipboardFocusAllowed(const ClipboardFocusFacts& facts) noexcept {
        return facts.clipboardExpanded && facts.homePage && facts.controlCenter && facts.clipboardEnabled &&
            facts.notchVisible && facts.surfaceVisible && !facts.updateInstallationLocked && !facts.textEntryActive &&
            !facts.addPresented && facts.quitConfirmationInactive;
    }

    // The music connection's single-flight gate.
    class MusicConnection {
    public:
        // Told when a connection ends (the update coordinator's transaction
        // notice); may be empty.
        explicit MusicConnection(std::function<void()> requestEnded) : requestEnded_(std::move(requestEnded)) {}

        // False, and nothing starts, while a permission request is in flight
        // or an update installation holds the lock; otherwise the request is
        // in flight until `end()`.
        bool begin(bool updateInstallationLocked) {
            if (inFlight_ || updateInstallationLocked) return false;
            inFlight_ = true;
            return true;
        }
        void end() {
            if (!inFlight_) return;
            inFlight_ = false;
            if (requestEnded_) requestEnded_();
        }
        bool inFlight() const noexcept { return inFlight_; }

    private:
        std::function<void()> requestEnded_;
        bool inFlight_ = false;
    };
};

} // namespace tessory::app
