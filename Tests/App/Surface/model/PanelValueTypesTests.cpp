// The panel's small value types: raw texts match whole and case-sensitively,
// the preview fixtures differ by every field, and the configuration context is
// owned only on the settings page of the open control centre with nothing over
// it.

#include "Surface/model/PreviewSurfaceModel.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

TEST(PanelValueTypesTests, RawTextsMatchWholeAndCaseSensitively) {
    EXPECT_EQ(platform::fromRaw<ProductSettingsSection>("system"), ProductSettingsSection::system);
    // A text that names no section gives a result that tests false; here one capital letter is
    // enough to miss "system".
    EXPECT_FALSE(platform::fromRaw<ProductSettingsSection>("System"));
    EXPECT_FALSE(platform::fromRaw<ProductSettingsSection>("network"));
    // Empty text is no state either, so it does not fall back to a default one.
    EXPECT_FALSE(platform::fromRaw<CodexMockSeatState>(""));
    EXPECT_EQ(platform::fromRaw<CodexMockSeatState>("conflicted"), CodexMockSeatState::conflicted);
    // In the other direction toRaw keeps the enumerator's spelling, inner capitals included, as in
    // "awaitingSelection".
    EXPECT_EQ(platform::toRaw(SurfaceContentMode::tray), "tray");
    EXPECT_EQ(platform::toRaw(CodexMockSeatSwitchReceipt::Status::awaitingSelection), "awaitingSelection");
    EXPECT_EQ(platform::toRaw(CodexAccountPoolPluginInstallState::installedDisabled), "installedDisabled");
}

TEST(PanelValueTypesTests, FixtureSeatsDifferByEveryField) {
    const auto fixtures = PreviewSeatFixtures::initial();
    // ASSERT ends the test here on a wrong count, before seats[0] and seats[1] are indexed.
    ASSERT_EQ(fixtures.seats.size(), 3u);
    EXPECT_EQ(fixtures.seats[1].state, CodexMockSeatState::disabled);
    EXPECT_EQ(fixtures.taskBindings.at(0).seatID, "local-preview-seat-a");
    EXPECT_EQ(fixtures.newTaskSeatID, "local-preview-seat-a");
    EXPECT_FALSE(fixtures.switchReceipt);
    // This is a copy, so one added space in its label makes it unequal while the fixture keeps its
    // own text.
    auto other = fixtures.seats[0];
    other.updatedLabel += " ";
    EXPECT_NE(other, fixtures.seats[0]);
}

TEST(PanelValueTypesTests, ConfigurationContextIsOwnedOnlyOnTheOpenSettingsPage) {
    PreviewSurfaceModel model{boundary::PreviewSurfaceState::initial(), nullptr, nullptr};
    model.apply(boundary::SurfaceRequest::request(boundary::SurfaceStage::controlCenter),
                boundary::SurfaceMotionPreference::reduceMotion, model.presentation());
    model.setProductSurfaceVisible(true);
    // An open control centre on a visible surface is not enough while the page is still home.
    EXPECT_FALSE(model.ownsExternalConfigurationContext()) << "home";
    model.setProductPage("settings");
    EXPECT_EQ(model.settingsSection(), ProductSettingsSection::panel);
    EXPECT_TRUE(model.ownsExternalConfigurationContext());
    // From here each obstacle is set alone and cleared before the next, so each refusal has a
    // single cause.
    model.updateWorkspaceFacts([](auto& facts) { facts.accountImportPresented = true; });
    EXPECT_FALSE(model.ownsExternalConfigurationContext()) << "the import form is over it";
    model.updateWorkspaceFacts([](auto& facts) { facts.accountImportPresented = false; });
    // auto takes a copy: request() changes only that copy, and the model learns of it through the
    // setter.
    auto confirmation = model.userQuitConfirmation();
    confirmation.request();
    model.setUserQuitConfirmation(confirmation);
    EXPECT_FALSE(model.ownsExternalConfigurationContext()) << "the quit confirmation is over it";
    model.setUserQuitConfirmation({});
    model.setUpdateInstallationLocked(true);
    EXPECT_FALSE(model.ownsExternalConfigurationContext());
    model.setUpdateInstallationLocked(false);
    // The lock is already released and no call here changes the page, so hiding the surface alone
    // must end the ownership.
    model.setProductSurfaceVisible(false);
    EXPECT_FALSE(model.ownsExternalConfigurationContext());
}

} // namespace
} // namespace tessory::app
