// The home's clipboard opening and music connection: where the clipboard
// opens, and that a second press, or one during an update installation,
// starts no connection while the end of one always tells the coordinator.

#include "Surface/files/WorkspaceHomeUtilityActions.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using Actions = WorkspaceHomeUtilityActions;

TEST(WorkspaceHomeUtilityActions, OpensTheClipboardInPlaceOnlyOnTheHome) {
    EXPECT_EQ(Actions::clipboardOpening("home"), Actions::ClipboardOpening::expandCardInPlace);
    for (const char* page : {"settings", "files", "aiWorkspace", ""}) {
        EXPECT_EQ(Actions::clipboardOpening(page), Actions::ClipboardOpening::openClipboardPage) << page;
    }
}

TEST(WorkspaceHomeUtilityActions, ConnectsMusicOnceAtATime) {
    int ended = 0;
    Actions::MusicConnection connection([&ended] { ++ended; });
    EXPECT_FALSE(connection.begin(true)) << "not while an update installs";
    EXPECT_TRUE(connection.begin(false));
    EXPECT_FALSE(connection.begin(false)) << "a second quick press starts nothing";
    EXPECT_TRUE(connection.inFlight());
    connection.end();
    connection.end();
    EXPECT_EQ(ended, 1) << "the coordinator hears each finished request once";
    EXPECT_TRUE(connection.begin(false));
}

} // namespace
} // namespace tessory::app
