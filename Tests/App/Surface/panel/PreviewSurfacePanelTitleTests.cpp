// The panel's title (its accessible name too): the display name the
// application was given, otherwise "Tessory Preview".

#include "Surface/panel/PreviewSurfacePanel.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

TEST(PreviewSurfacePanelTitleTests, TheDisplayNameOrTheFallback) {
    const struct {
        std::optional<QString> displayName;
        const char* title;
    } cases[] = {
        {std::nullopt, "Tessory Preview"},
        {QString(), "Tessory Preview"},
        {QStringLiteral("Tessory Nightly"), "Tessory Nightly"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PreviewSurfacePanel::title(c.displayName), QString::fromUtf8(c.title))
            << c.displayName.value_or(QStringLiteral("<none>")).toStdString();
    }
}

// The shipped build is given no display name by its start: its window reads
// the bundle's, "Tessory", not the fallback.
TEST(PreviewSurfacePanelTitleTests, TheShippedWindowReadsTessory) {
    EXPECT_EQ(PreviewSurfacePanel::title(PreviewSurfacePanel::applicationDisplayName()), QStringLiteral("Tessory"));
}

} // namespace
} // namespace tessory::app
