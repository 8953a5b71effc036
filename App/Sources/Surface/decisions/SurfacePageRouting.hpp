#pragma once
// Which page the expanded surface shows after someone assigns one, and what
// the change must do. A refused change puts the old page back; in the
// clipboard-only mode leaving the clipboard for the settings lands on home.
// An accepted change lists its effects; the model carries them out in the
// order of the fields below.
//
// Pure; any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::app {

struct SurfacePageChange {
    std::string oldPage;
    std::string newPage;
    // Clipboard-only mode: only "clipboard" and "home" exist.
    bool isolatedClipboard = false;
    // Whether the workspace lets the expanded card collapse (with room required).
    bool permitsHomeDeparture = true;
    // Whether unfinished work holds the user on the workspace.
    bool workspaceDepartureBlocked = false;
    bool aiCredentialEditorActive = false;
    bool externalConfigurationPickerInFlight = false;
};

struct SurfacePageStep {
    enum class Outcome {
        // The old page stays; nothing else happens.
        putBack,
        // The page did not change; nothing else happens.
        unchanged,
        accepted,
    };

    Outcome outcome = Outcome::unchanged;
    std::string oldPage;
    // The page shown after this step.
    std::string page;
    // Refused because of unfinished work: tell the user what holds the workspace.
    bool reportBlockedDeparture = false;

    // Effects of an accepted step, in order.
    bool resetSettingsSection = false;
    bool endAICredentialEditor = false;
    bool closeHomeWorkspace = false;
    bool cancelIconColorEditor = false;
    bool recordNavigationEvent = false;
    bool refreshDiagnosticStatus = false;
    bool cancelExternalConfiguration = false;
    bool clearAccountSelection = false;
    bool hideClipboardList = false;
    bool notifyUpdater = false;

    friend bool operator==(const SurfacePageStep&, const SurfacePageStep&) = default;
};

class SurfacePageRouting {
public:
    SurfacePageRouting() = delete;

    static constexpr std::string_view kHome = "home";
    static constexpr std::string_view kSettings = "settings";
    static constexpr std::string_view kClipboard = "clipboard";
    static constexpr std::string_view kAIWorkspace = "aiWorkspace";
    static constexpr std::string_view kMyTessory = "myTessory";
    static constexpr std::string_view kAccountQueue = "accountQueue";

    // Every page a caller may assign ("accountQueue" is never accepted).
    static const std::vector<std::string_view>& pages();

    // The steps of one assignment, in the order the model applies them: one,
    // or two when the clipboard-only redirect to home runs first. The last
    // step's `page` is the page shown afterwards.
    static std::vector<SurfacePageStep> route(const SurfacePageChange& change);
};

} // namespace tessory::app
