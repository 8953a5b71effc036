#pragma once
// What the two news views show, decided here and only bound by QML: the
// texts of the controller's statuses, the settings block (texts, which rows
// show, which controls are enabled) and the dashboard's news card (header
// time, featured article, compact rows, hint, status line).
//
// Pure functions over values: no Qt, no clock, no environment, no state.
// Every text exists in Simplified Chinese and English, chosen by `english`
// (the resolved product language); dates come through the caller's formatter,
// which writes them in the user's time locale (workspaceNewsDateForm).

#include "NewsDigest/controller/WorkspaceDailyNews.hpp"
#include "Surface/decisions/UserDateForm.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::app {

// The status texts; empty for `idle`.
std::string_view workspaceNewsStatus(WorkspaceDailyNews::Status status, bool english) noexcept;

struct WorkspaceNewsSettingsFacts {
    WorkspaceNewsPreferences preferences;
    bool busy = false;
    WorkspaceDailyNews::Status status = WorkspaceDailyNews::Status::idle;
    WorkspaceDailyNews::Status connectionStatus = WorkspaceDailyNews::Status::idle;
    bool hasKey = false;
    bool draftEmpty = true;
    bool english = false;
};

struct WorkspaceNewsSettingsPresentation {
    std::string title;
    std::string explanation;
    std::string keyPlaceholder;
    std::string saveLabel; // "Replace" once a key is stored
    std::string testLabel;
    std::string removeLabel;
    std::string keyState;
    std::string sectionTitle;
    std::string displayLabel;
    std::string promotionsOption;
    std::string dailyNewsOption;
    std::string topicLabel;
    std::string regionLabel;
    std::string summaryLanguageLabel;
    std::string sourcesLabel;
    std::string refreshDailyLabel;
    std::string localTimeLabel;
    std::string refreshLabel;
    std::string statusLine; // empty: no status line
    std::string removalTitle;
    std::string removalButton;
    // Dismisses the confirmation, changing nothing.
    std::string removalCancel;
    // "00:00" ... "23:00", and the one the stored hour shows as (clamped).
    std::vector<std::string> hourLabels;
    int hourIndex = 0;

    bool keyRowEnabled = false;
    bool saveEnabled = false;
    bool testEnabled = false;
    bool removeEnabled = false;
    bool showsNewsSettings = false; // topic, sources, schedule and status rows
    bool hourPickerEnabled = false;
    bool refreshEnabled = false;
};

WorkspaceNewsSettingsPresentation workspaceNewsSettingsPresentation(const WorkspaceNewsSettingsFacts& facts);

// How the card writes a date: the month's abbreviated name, the day, the
// hour and the minute, as userDateForm has them for the user's time locale
// (`timeLocale`, a POSIX name such as "en_GB.UTF-8") and the panel's language.
using WorkspaceNewsDateForm = UserDateForm;

WorkspaceNewsDateForm workspaceNewsDateForm(bool english, std::string_view timeLocale);

// The moment written in that form in the named time zone (empty: the
// process's); empty when ICU cannot write it.
inline std::string workspaceNewsDateText(platform::WallTime moment, const WorkspaceNewsDateForm& form,
                                         std::string_view timeZone = {}) {
    return userDateText(moment, form, timeZone);
}

// "NASA" or "The Guardian", " · ", the publication time.
std::string workspaceNewsSourceLine(const WorkspaceNewsArticle& article,
                                    const std::function<std::string(platform::SwiftDate)>& formatDate);

struct WorkspaceNewsCardArticle {
    std::string title;
    std::string summary;
    std::string sourceLine;
    std::string url; // also the hover help
    // The featured card's mark: "sparkle" for NASA, "newspaper.fill" for the Guardian.
    std::string symbol;
    // The icon catalogue's picture of that mark ("sparkle", "newspaper").
    std::string iconRole;
};

struct WorkspaceNewsCardPresentation {
    std::string title;
    std::optional<std::string> updatedAt; // only while an edition exists
    std::string updatedAccessibilityLabel;
    std::optional<WorkspaceNewsCardArticle> featured;
    // The featured mark is large and thin: drawn at this stroke weight
    // whatever weight the user chose for the panel's icons.
    std::string featuredSymbolWeight = "thin";
    std::vector<WorkspaceNewsCardArticle> others;
    std::string hint; // shown when there is no featured article
    std::string statusLine; // empty: none (idle and ready show none)
};

WorkspaceNewsCardPresentation workspaceNewsCardPresentation(
    const std::optional<WorkspaceNewsEdition>& edition, WorkspaceDailyNews::Status status, bool english,
    const std::function<std::string(platform::SwiftDate)>& formatDate);

} // namespace tessory::app
