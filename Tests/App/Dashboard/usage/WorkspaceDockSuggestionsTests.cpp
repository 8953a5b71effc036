// The dock's suggestions: an application in front counts for the catalogue
// entry that runs its executable, the stored table is bounded at load, and
// the suggestions leave out pinned ids and respect the room left.

#include "Dashboard/usage/WorkspaceDockSuggestions.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using platform::SwiftDate;

platform::Bytes bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

TEST(WorkspaceDockSuggestionsTests, TheFrontExecutableCountsForItsCatalogueEntry) {
    WorkspaceApplicationScan scan;
    // Entries and programs are two lists joined by the desktop file's path. An executable is first
    // found among the programs, and its path then leads to the entry whose identifier is reported.
    scan.entries = {{"/data/applications/editor.desktop", "Editor", "editor.desktop", true},
                    {"/data/applications/viewer.desktop", "Viewer", "viewer.desktop", true}};
    scan.programByPath = {{"/data/applications/editor.desktop", "/usr/bin/editor"},
                          {"/data/applications/viewer.desktop", "/usr/bin/viewer"}};
    struct Case {
        std::optional<std::string> executable;
        std::optional<std::string> identifier;
        std::optional<std::string> path;
    };
    for (const auto& item : std::vector<Case>{
             {"/usr/bin/viewer", "viewer.desktop", "/data/applications/viewer.desktop"},
             {"/usr/bin/editor", "editor.desktop", "/data/applications/editor.desktop"},
             {"/usr/bin/unknown", std::nullopt, std::nullopt},
             {std::nullopt, std::nullopt, std::nullopt},
         }) {
        // The third argument holds the executable's path or "x", neither of which is a catalogue
        // identifier. The unmatched rows expect nullopt, so that text must not pass through as an
        // identifier.
        const auto translated =
            workspaceCatalogueActivation({true, false, item.executable.value_or("x"), item.executable}, scan);
        EXPECT_EQ(translated.bundleIdentifier, item.identifier) << item.executable.value_or("none");
        EXPECT_EQ(translated.bundlePath, item.path) << item.executable.value_or("none");
        // The activation policy is kept in every row, even where no catalogue entry matches and
        // the identifier and path are cleared.
        EXPECT_TRUE(translated.regularActivationPolicy);
    }
}

TEST(WorkspaceDockSuggestionsTests, TheStoredTableIsBoundedAtLoad) {
    // A fixed time, in seconds since the reference date, keeps the ages in the table the same on
    // every run.
    const SwiftDate now{800'000'000};
    // Turns an age in days into a stored time. For example, day(31) is 800,000,000 - 31 * 86,400 =
    // 797,321,600.
    const auto day = [&](double days) { return std::to_string(now.secondsSinceReferenceDate - days * 86'400); };
    struct Case {
        std::optional<platform::Bytes> stored;
        std::vector<std::string> kept;
        // Set only when a readable table lost entries. Absent, unreadable and oversized input also
        // give an empty table, but report false.
        bool pruned;
    };
    // An entry one day old is kept and one 31 days old is dropped, whatever its count. The
    // tessory.mac.x entry is dropped although it is as recent as the one kept, so its identifier
    // decides and not its age. The last row is one byte over 65,536.
    const std::vector<Case> cases{
        {std::nullopt, {}, false},
        {bytesOf("not json"), {}, false},
        {bytesOf(R"({"a.desktop":{"count":2,"lastUsed":)" + day(1) + "}}"), {"a.desktop"}, false},
        {bytesOf(R"({"a.desktop":{"count":2,"lastUsed":)" + day(1) + R"(},"old.desktop":{"count":3,"lastUsed":)" +
                 day(31) + R"(},"tessory.mac.x":{"count":1,"lastUsed":)" + day(1) + "}}"),
         {"a.desktop"},
         true},
        {platform::Bytes(65'537, ' '), {}, false},
    };
    for (const auto& item : cases) {
        const auto loaded = workspaceLoadedUsage(item.stored, now);
        std::vector<std::string> kept;
        for (const auto& [id, usage] : loaded.usage) kept.push_back(id);
        EXPECT_EQ(kept, item.kept);
        EXPECT_EQ(loaded.pruned, item.pruned);
    }
}

TEST(WorkspaceDockSuggestionsTests, SuggestionsSkipPinnedIdsAndFitTheRoomLeft) {
    std::vector<WorkspaceAppCandidate> ranked;
    for (int index = 0; index < 5; ++index) {
        ranked.push_back({"/a/" + std::to_string(index), "App", "app" + std::to_string(index) + ".desktop", true});
    }
    // Builds a dock of a given size in which only the first pin has a chosen identifier. The
    // others keep their default and serve to use up room. The check on count avoids touching an
    // element of an empty vector.
    const auto pinnedOf = [](std::size_t count, const std::string& first) {
        std::vector<WorkspacePinnedApp> pinned(count);
        if (count > 0) pinned[0].bundleIdentifier = first;
        return pinned;
    };
    const auto ids = [](const std::vector<WorkspaceAppCandidate>& list) {
        std::vector<std::string> found;
        for (const auto& candidate : list) found.push_back(candidate.identifier);
        return found;
    };
    // With nothing pinned, three of the five candidates are returned, in their ranked order.
    EXPECT_EQ(ids(workspaceDockSuggestions(ranked, {})),
              (std::vector<std::string>{"app0.desktop", "app1.desktop", "app2.desktop"}));
    // Identifiers are compared without regard to case: APP1 excludes app1. The gap is filled by
    // the next candidate, app3, so a pinned application does not cost a suggestion.
    EXPECT_EQ(ids(workspaceDockSuggestions(ranked, pinnedOf(1, "APP1.desktop"))),
              (std::vector<std::string>{"app0.desktop", "app2.desktop", "app3.desktop"}));
    // The dock holds 32 in all, so 30 pins leave room for two suggestions and 32 pins leave none.
    // The smaller of this room and three applies.
    EXPECT_EQ(ids(workspaceDockSuggestions(ranked, pinnedOf(30, "other"))),
              (std::vector<std::string>{"app0.desktop", "app1.desktop"}));
    EXPECT_TRUE(workspaceDockSuggestions(ranked, pinnedOf(32, "other")).empty());
}

} // namespace
} // namespace tessory::app
