// The icon colour editor: the session behind the well (what typing, picking
// and leaving a field do to the stored colour, the fields and the status
// line; how a session ends) and the panel model's side (when editing is
// allowed, and every change that cancels an open editor).

#include "Surface/model/PreviewSurfaceModel.hpp"
#include "Surface/settings/IconColorEditorSession.hpp"

#include <gtest/gtest.h>

#include <set>

namespace tessory::app {
namespace {

using Field = IconColorEditorSession::Field;
using product::ProductIconSRGB;

// The session's callbacks are bound to the fixture's own fields: a test grants or withdraws
// permission and sets the colour by assignment, then reads the effects from presentations and
// writes. GoogleTest builds a new fixture for each test, so counts and the session start fresh.
class IconColorEditorSessionTests : public ::testing::Test {
protected:
    bool canEdit = true;
    std::optional<ProductIconSRGB> stored;
    std::vector<bool> presentations;
    int writes = 0;
    // Declared after the fields its callbacks capture: members are built in declaration order and
    // destroyed in reverse, so those fields exist for the session's whole life.
    IconColorEditorSession session{{
        .canEdit = [this] { return canEdit; },
        .presentationChanged = [this](bool presented) { presentations.push_back(presented); },
        .selection = [this] { return stored; },
        .select =
            [this](const ProductIconSRGB& color) {
                // Selection hands this value back, so the session reads its own write on its next
                // look. The counter also catches a write of an unchanged colour, which the value
                // alone would not show.
                stored = color;
                ++writes;
            },
    }};

    // Joins the four fields in the order hex, red, green, blue, so one comparison shows whether
    // they agree on the same colour.
    std::vector<std::string> texts() const {
        return {session.text(Field::hex), session.text(Field::red), session.text(Field::green),
                session.text(Field::blue)};
    }
};

TEST_F(IconColorEditorSessionTests, OpensOnlyWhileEditingIsAllowedAndEndsWhenItNoLongerIs) {
    canEdit = false;
    EXPECT_FALSE(session.open());
    EXPECT_FALSE(session.isOpen());
    EXPECT_TRUE(presentations.empty());

    canEdit = true;
    EXPECT_TRUE(session.open());
    EXPECT_TRUE(session.open()); // already open: reported once
    EXPECT_EQ(presentations, std::vector<bool>{true});

    // Assigning the flag notifies nobody, as the session only sees it through its callback. The
    // update below is what makes it look again and end.
    canEdit = false;
    session.update(0, true);
    EXPECT_FALSE(session.isOpen());
    EXPECT_EQ(presentations, (std::vector<bool>{true, false}));
}

TEST_F(IconColorEditorSessionTests, EveryWayOfEndingReportsTheEndOnce) {
    const struct {
        const char* name;
        std::function<void(IconColorEditorSession&)> end;
    } rows[] = {
        {"escape", [](auto& s) { s.cancel(); }},
        {"the picker closed", [](auto& s) { s.pickerClosed(); }},
        {"a new cancellation generation", [](auto& s) { s.update(7, true); }},
    };
    for (const auto& row : rows) {
        // Each row gets its own session, since an ended one would carry its state into the next.
        // It reports to the fixture's list, cleared before opening. The empty select is enough
        // because no row types or picks.
        IconColorEditorSession local{{.canEdit = [] { return true; },
                                      .presentationChanged = [&](bool p) { presentations.push_back(p); },
                                      .selection = [] { return std::optional<ProductIconSRGB>{}; },
                                      .select = {}}};
        presentations.clear();
        ASSERT_TRUE(local.open()) << row.name;
        row.end(local);
        // Two further endings after the row's own: a repeated report would make the list true,
        // false, false and fail the comparison.
        local.cancel();
        local.pickerClosed();
        EXPECT_EQ(presentations, (std::vector<bool>{true, false})) << row.name;
        EXPECT_FALSE(local.isOpen()) << row.name;
    }
}

// The second argument of update chooses the fallback while nothing is stored: true gives white,
// false black. The fallback is only shown; the write count at the end stays 0.
TEST_F(IconColorEditorSessionTests, WithoutACustomColourTheWellFollowsTheScheme) {
    session.update(0, true);
    EXPECT_EQ(session.wellColor(), (ProductIconSRGB{255, 255, 255}));
    session.open();
    EXPECT_EQ(texts(), (std::vector<std::string>{"#FFFFFF", "255", "255", "255"}));
    session.cancel();
    session.update(0, false);
    EXPECT_EQ(session.wellColor(), (ProductIconSRGB{0, 0, 0}));
    session.open();
    EXPECT_EQ(session.text(Field::hex), "#000000");
    EXPECT_EQ(writes, 0);
}

TEST_F(IconColorEditorSessionTests, TypingTakesEffectAtOnceWhenValidAndIsNamedOnlyOnceLeft) {
    // In hex 10, 20 and 30 are 0A, 14 and 1E, which is the text expected once the rejected draft
    // is dropped.
    stored = ProductIconSRGB{10, 20, 30};
    session.open();

    session.type(Field::hex, "#12");
    EXPECT_EQ(writes, 0);
    EXPECT_TRUE(session.statusKey().empty());
    session.endEditing(Field::hex);
    EXPECT_EQ(session.statusKey(), IconColorEditorSession::kInvalidInputKey);
    EXPECT_EQ(session.text(Field::hex), "#0A141E"); // the field shows the colour again

    // A valid text counts at once, the typing goes on, the others follow.
    session.type(Field::hex, "#1234ab");
    EXPECT_EQ(stored, (ProductIconSRGB{0x12, 0x34, 0xAB}));
    EXPECT_TRUE(session.statusKey().empty());
    EXPECT_EQ(session.editing(), Field::hex);
    // The field being typed in keeps its lower-case draft, while the channels already show the new
    // colour: 0x12 is 18, 0x34 is 52, 0xAB is 171. Only leaving the field rewrites the hex text in
    // upper case.
    EXPECT_EQ(texts(), (std::vector<std::string>{"#1234ab", "18", "52", "171"}));
    session.endEditing(Field::hex);
    EXPECT_EQ(session.text(Field::hex), "#1234AB");

    // A channel out of range changes nothing until left.
    session.type(Field::red, "300");
    EXPECT_EQ(stored, (ProductIconSRGB{0x12, 0x34, 0xAB}));
    EXPECT_TRUE(session.statusKey().empty());
    session.endEditing(Field::red);
    EXPECT_EQ(session.statusKey(), IconColorEditorSession::kInvalidInputKey);

    // Zero is a valid channel value. It replaces red alone, keeps green and blue, and clears the
    // error left by 300 without the field being left first.
    session.type(Field::red, "0");
    EXPECT_EQ(stored, (ProductIconSRGB{0, 0x34, 0xAB}));
    EXPECT_TRUE(session.statusKey().empty());
}

TEST_F(IconColorEditorSessionTests, APickedColourDropsTheDraftAndItsError) {
    stored = ProductIconSRGB{1, 2, 3};
    session.open();
    session.type(Field::green, "9999");
    session.pick(ProductIconSRGB{255, 0, 0});
    EXPECT_EQ(stored, (ProductIconSRGB{255, 0, 0}));
    EXPECT_FALSE(session.editing());
    EXPECT_EQ(texts(), (std::vector<std::string>{"#FF0000", "255", "0", "0"}));
    // Leaving the dropped field judges nothing.
    session.endEditing(Field::green);
    EXPECT_TRUE(session.statusKey().empty());

    // The stored colour picked again is not written again.
    session.pick(ProductIconSRGB{255, 0, 0});
    // The one write is the first pick: the draft 9999 never reached the colour, and the second
    // pick matched what was stored.
    EXPECT_EQ(writes, 1);
}

TEST_F(IconColorEditorSessionTests, NothingReachesTheColourOutsideASession) {
    session.pick(ProductIconSRGB{1, 1, 1});
    session.type(Field::hex, "#010101");
    session.endEditing(Field::hex);
    EXPECT_EQ(writes, 0);
    session.open();
    // No update follows the withdrawal, so the session has not been told. The pick must ask for
    // permission itself.
    canEdit = false;
    session.pick(ProductIconSRGB{1, 1, 1});
    EXPECT_EQ(writes, 0);
}

TEST(IconColorEditorSwatchTests, FiveTonesOfEightHuesThenGreysAllDistinct) {
    const auto swatches = IconColorEditorSession::pickerSwatches();
    // Five tones of eight hues fill indices 0 to 39; the eight greys follow from white at 40 to
    // black at 47.
    ASSERT_EQ(swatches.size(), 48u);
    EXPECT_EQ(swatches.front(), (ProductIconSRGB{255, 0, 0}));
    EXPECT_EQ(swatches[40], (ProductIconSRGB{255, 255, 255}));
    EXPECT_EQ(swatches.back(), (ProductIconSRGB{0, 0, 0}));
    std::set<std::string> distinct;
    for (const auto& color : swatches) distinct.insert(color.hexText());
    EXPECT_EQ(distinct.size(), swatches.size());
}

// ---- the panel model ----

class IconColorEditorModelTests : public ::testing::Test {
protected:
    PreviewSurfaceModel model{boundary::PreviewSurfaceState::initial(), nullptr, nullptr};

    // Brings the model to the state where editing is allowed: surface visible, control centre
    // stage, settings page. The table test also calls it by hand before each row, so it must work
    // on a model already in use.
    void SetUp() override {
        model.setProductSurfaceVisible(true);
        model.apply(boundary::SurfaceRequest::request(boundary::SurfaceStage::controlCenter),
                    boundary::SurfaceMotionPreference::standard, model.presentation());
        model.setProductPage("settings");
        ASSERT_TRUE(model.canEditProductIconColor());
    }

    // A failed ASSERT here returns only from this helper; the test is marked failed but its
    // remaining lines still run.
    void open() {
        model.setProductIconColorEditorPresented(true);
        ASSERT_TRUE(model.productIconColorEditorPresented());
    }
};

TEST_F(IconColorEditorModelTests, OpensOnlyOnTheSettingsPageInTheControlCentre) {
    model.setProductPage("home");
    EXPECT_FALSE(model.canEditProductIconColor());
    model.setProductIconColorEditorPresented(true);
    EXPECT_FALSE(model.productIconColorEditorPresented());
}

TEST_F(IconColorEditorModelTests, EachCancellingChangeClosesTheEditorAndAdvancesTheGeneration) {
    const struct {
        const char* name;
        std::function<void(PreviewSurfaceModel&)> change;
    } rows[] = {
        {"another section", [](auto& m) { m.selectSettingsSection(ProductSettingsSection::system); }},
        {"another page", [](auto& m) { m.setProductPage("home"); }},
        {"the surface hidden", [](auto& m) { m.setProductSurfaceVisible(false); }},
        {"the notch turned off", [](auto& m) { m.setProductNotchVisible(false); }},
        {"the quit confirmation", [](auto& m) { m.setUserQuitConfirmation({UserQuitConfirmation::State::confirming}); }},
        {"an update installing", [](auto& m) { m.setUpdateInstallationLocked(true); }},
        {"the stage hidden",
         [](auto& m) {
             m.apply(boundary::SurfaceRequest::hide(), boundary::SurfaceMotionPreference::standard, m.presentation());
         }},
    };
    for (const auto& row : rows) {
        // One model serves all rows. This undoes a changed page, stage or surface visibility; the
        // lock, the quit confirmation and the notch are not set here, so the end of the loop
        // resets them.
        SetUp();
        open();
        // Read anew for each row because the number keeps growing on the shared model. The change
        // must add exactly one, so a cancellation counted twice fails too.
        const auto generation = model.productIconColorEditorCancellationGeneration();
        row.change(model);
        EXPECT_FALSE(model.productIconColorEditorPresented()) << row.name;
        EXPECT_EQ(model.productIconColorEditorCancellationGeneration(), generation + 1) << row.name;
        // Put back what the row changed for the next one.
        model.setUpdateInstallationLocked(false);
        model.setUserQuitConfirmation({});
        model.setProductNotchVisible(true);
    }
}

TEST_F(IconColorEditorModelTests, ClosingByTheSetterKeepsTheGenerationAndCancellingAClosedEditorDoesNothing) {
    open();
    model.setProductIconColorEditorPresented(false);
    EXPECT_EQ(model.productIconColorEditorCancellationGeneration(), 0u);
    // Taken after the setter has closed the editor, so the comparison measures the cancel call
    // alone.
    const auto revision = model.productContentRevision();
    model.cancelProductIconColorEditor();
    EXPECT_EQ(model.productIconColorEditorCancellationGeneration(), 0u);
    EXPECT_EQ(model.productContentRevision(), revision);
}

} // namespace
} // namespace tessory::app
