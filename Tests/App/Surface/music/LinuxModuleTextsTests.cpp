// The music and notes modules on this platform speak of a media player on
// the session bus and of a notes folder, never of the Music or Notes
// applications of another system, and every such text reads in English
// without a Chinese character: the texts of the media-player service (with
// and without a track list) and the notice of each failure the notes folder
// can give.

#include "NativeModules/music/WorkspaceMusicProviding.hpp"
#include "Notes/records/WorkspaceNotesError.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tessory::app {
namespace {

using product::ProductLanguage;
using product::ProductStrings;

bool namesAnotherSystemsApplication(std::string_view text) {
    for (const std::string_view name : {"Apple", "苹果", "MusicKit", "Music.app", "Notes.app"}) {
        if (text.find(name) != std::string_view::npos) return true;
    }
    return false;
}

// A character of the CJK blocks, as a lead byte of 0xE3 to 0xE9 in UTF-8
// (U+3000 to U+9FFF, which holds the full-width punctuation too).
bool holdsChinese(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0xE3 && byte <= 0xE9) return true;
    }
    return false;
}

void expectALinuxText(const std::string& text, const std::string& what) {
    EXPECT_FALSE(namesAnotherSystemsApplication(text)) << what << ": " << text;
    const auto english = ProductStrings::text(text, ProductLanguage::english).str();
    EXPECT_FALSE(namesAnotherSystemsApplication(english)) << what << ": " << english;
    EXPECT_FALSE(holdsChinese(english)) << what << " has no English row: " << text;
}

TEST(LinuxModuleTextsTests, TheMediaPlayerServiceNamesAPlayerInBothLanguages) {
    for (const auto* service : {&WorkspaceMusicService::mediaPlayer(), &WorkspaceMusicService::mediaPlayerWithTrackList()}) {
        const std::vector<std::pair<const char*, const std::string*>> texts = {
            {"name", &service->name},
            {"notDetermined", &service->notDetermined},
            {"denied", &service->denied},
            {"restricted", &service->restricted},
            {"unknownStatus", &service->unknownStatus},
            {"connectFirst", &service->connectFirst},
            {"revoked", &service->revoked},
            {"recommendationTimeout", &service->recommendationTimeout},
            {"connectTitle", &service->connectTitle},
            {"prompt", &service->prompt},
            {"searchPlaceholder", &service->searchPlaceholder},
        };
        for (const auto& [what, text] : texts) expectALinuxText(*text, what);
    }
}

TEST(LinuxModuleTextsTests, EveryNoticeOfTheNotesFolderNamesTheFolderInBothLanguages) {
    using Case = notes::WorkspaceNotesError::Case;
    // The backend's own error numbers come only from a scripting channel
    // this platform does not have: the folder's failures map to the others.
    for (const auto failure : {notes::WorkspaceNotesPIDFailure::Case::targetGone,
                               notes::WorkspaceNotesPIDFailure::Case::deadline,
                               notes::WorkspaceNotesPIDFailure::Case::malformed}) {
        EXPECT_NE(notes::mapped(std::make_exception_ptr(notes::WorkspaceNotesPIDFailure(failure))).errorCase(),
                  Case::automationFailure);
    }
    for (const auto code : {Case::permissionDenied, Case::unavailable, Case::unsupportedContent, Case::changedElsewhere,
                            Case::unknownWriteResult, Case::cancelled, Case::contentTooLarge, Case::notRunning,
                            Case::deletionBlocked, Case::deletionLocationUnverified, Case::deletionStorageUnavailable}) {
        expectALinuxText(notes::noticeFor(notes::WorkspaceNotesError(code)), std::string(notes::toString(code)));
    }
    for (const std::int64_t number : {-1712, 0, 42})
        expectALinuxText(notes::noticeFor(notes::WorkspaceNotesError(Case::automationFailure, number)),
                         "automationFailure " + std::to_string(number));
}

} // namespace
} // namespace tessory::app
