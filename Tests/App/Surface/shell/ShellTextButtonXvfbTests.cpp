// The shell's text button as the pointer presses it, under a virtual X
// server of its own: xdotool clicks two buttons one right after the other,
// quicker than a double click, as a user who knows the page does.

#include "App/Surface/support/XvfbChildSetup.hpp"

#include <QObject>
#include <QQuickItem>
#include <QQuickView>
#include <QStyleHints>

#include <gtest/gtest.h>

#include <chrono>

namespace tessory::app {
namespace {

using tessory::testing::expect;
using tessory::testing::findItem;

// Runs as the child under the virtual server and reports through its return value, using the
// helper's expect in place of the gtest macros. It first clicks two buttons side by side in three
// rounds, then two buttons that take turns in one place.
int clickTwoButtonsQuickly(const std::filesystem::path& folder) {
    // Qt needs its application object before any window is made. Declared first, it is also
    // destroyed last, after both views.
    const tessory::testing::ChildGuiApplication application("shell-text-buttons");
    const auto file = folder / "Buttons.qml";
    // The counters sit on the root, where the test can read them as properties. Each button is a
    // direct child of the root, so its handler reaches them through parent.
    tessory::testing::writeViewFile(file,
                                    "import QtQuick\nimport \"qrc:/tessory/Views\"\n"
                                    "Rectangle {\n"
                                    "    color: \"black\"\n"
                                    "    property int firstClicks: 0\n"
                                    "    property int secondClicks: 0\n"
                                    "    ShellTextButton { objectName: \"first\"; x: 20; y: 20; label: \"First\";"
                                    " onActivated: parent.firstClicks += 1 }\n"
                                    "    ShellTextButton { objectName: \"second\"; x: 140; y: 20; label: \"Second\";"
                                    " onActivated: parent.secondClicks += 1 }\n"
                                    "}\n");
    // An empty object serves as the model for both pages. It is declared ahead of the views and so
    // outlives them.
    QObject panelModel;
    QQuickView view;
    tessory::testing::showPage(view, &panelModel, QUrl::fromLocalFile(QString::fromStdString(file.string())), 300, 80);
    // Clicks sent before the window is on the screen would not reach the buttons, and their screen
    // positions are taken only after this.
    tessory::testing::waitUntil([&] { return view.isExposed(); }, "the buttons are shown");
    // Turns a button's middle into screen coordinates, from item to scene to screen, because
    // xdotool moves the pointer on the screen and knows nothing of the window. A missing button is
    // reported and gives a null point instead of being dereferenced.
    const auto centre = [&](const char* name) {
        QQuickItem* item = findItem(view.rootObject(), name);
        expect(item != nullptr, std::string("the button ") + name);
        return item ? view.mapToGlobal(item->mapToScene({item->width() / 2, item->height() / 2}).toPoint())
                    : QPoint();
    };
    const QPoint first = centre("first");
    const QPoint second = centre("second");
    QObject* root = view.rootObject();
    // The buttons farther apart than a double click may wander: the second
    // press is a click of its own whatever the time between them.
    expect(second.x() - first.x() > QGuiApplication::styleHints()->mouseDoubleClickDistance(),
           "the buttons stand apart");
    // The counters are never reset, so after round n both must stand at n. A click lost or counted
    // twice in one round shows up in that same round.
    for (int round = 1; round <= 3; ++round) {
        const auto started = std::chrono::steady_clock::now();
        // Both moves and both clicks go into a single xdotool call, so no process start comes
        // between them to slow the second click.
        expect(tessory::testing::runXdotool({"mousemove", QString::number(first.x()), QString::number(first.y()),
                                             "click", "1", "mousemove", QString::number(second.x()),
                                             QString::number(second.y()), "click", "1"}),
               "xdotool clicked both");
        // Waits for the later of the two clicks. Waiting for "at least" ends the wait even on a
        // surplus click, which the exact comparison below then catches.
        tessory::testing::waitUntil([&] { return root->property("secondClicks").toInt() >= round; },
                                    "the second button takes its click");
        // Goes only into the failure message, to show how long the round took; no limit is set on
        // it.
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                started);
        expect(root->property("firstClicks").toInt() == round && root->property("secondClicks").toInt() == round,
               "round " + std::to_string(round) + ": " + std::to_string(root->property("firstClicks").toInt()) +
                   " and " + std::to_string(root->property("secondClicks").toInt()) + " clicks (" +
                   std::to_string(took.count()) + " ms)");
        // Apart from the next round's first press.
        const auto rest = std::chrono::steady_clock::now() +
            std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
        // The pause is the double click interval plus 100 ms: with an interval of 400 ms the next
        // round starts at least 500 ms later.
        tessory::testing::waitUntil([&] { return std::chrono::steady_clock::now() > rest; }, "a rest");
    }

    // A button that gives way to another in its place (a question's
    // "Delete" under the "Clear" that asked it): the second press lands
    // where the first did, within the interval, on a button of its own.
    const auto swapFile = folder / "Swap.qml";
    // Both buttons have the same position and a fixed width of 100, so their different labels
    // can't shift them. Visibility hangs on firstClicks: at 0 only "ask" shows, and its own click
    // raises the count, hiding it and showing "answer" under the resting pointer.
    tessory::testing::writeViewFile(swapFile,
                                    "import QtQuick\nimport \"qrc:/tessory/Views\"\n"
                                    "Rectangle {\n"
                                    "    color: \"black\"\n"
                                    "    property int firstClicks: 0\n"
                                    "    property int secondClicks: 0\n"
                                    "    ShellTextButton { objectName: \"ask\"; x: 20; y: 20; width: 100; label: \"Clear\";"
                                    " visible: parent.firstClicks === 0; onActivated: parent.firstClicks += 1 }\n"
                                    "    ShellTextButton { objectName: \"answer\"; x: 20; y: 20; width: 100; label: \"Delete\";"
                                    " visible: parent.firstClicks > 0; onActivated: parent.secondClicks += 1 }\n"
                                    "}\n");
    QQuickView swap;
    tessory::testing::showPage(swap, &panelModel, QUrl::fromLocalFile(QString::fromStdString(swapFile.string())), 300,
                               80, 200);
    tessory::testing::waitUntil([&] { return swap.isExposed(); }, "the question's buttons are shown");
    QQuickItem* ask = findItem(swap.rootObject(), "ask");
    expect(ask != nullptr, "the asking button");
    // Skips the clicks when the button is missing, which the line above has already reported.
    if (ask) {
        // Taken once, before the first click hides the button; both clicks go to this point.
        const QPoint spot = swap.mapToGlobal(ask->mapToScene({ask->width() / 2, ask->height() / 2}).toPoint());
        // One move, then two clicks 120 ms apart. The pointer doesn't move between them, so the
        // second button has to take a press without the pointer having entered it by a move.
        expect(tessory::testing::runXdotool({"mousemove", QString::number(spot.x()), QString::number(spot.y()),
                                             "click", "--repeat", "2", "--delay", "120", "1"}),
               "xdotool clicked twice in one place");
        QObject* swapRoot = swap.rootObject();
        // secondClicks can rise only through "answer", which shows only once the first click has
        // been handled, so reaching 1 means both clicks went through in order.
        tessory::testing::waitUntil([&] { return swapRoot->property("secondClicks").toInt() >= 1; },
                                    "the button in the first one's place takes the second click");
        expect(swapRoot->property("firstClicks").toInt() == 1 && swapRoot->property("secondClicks").toInt() == 1,
               "one click each: " + std::to_string(swapRoot->property("firstClicks").toInt()) + " and " +
                   std::to_string(swapRoot->property("secondClicks").toInt()));
    }
    // Failures gathered by expect in either part leave the child here.
    return tessory::testing::xvfbChildFailures();
}

// The gtest side only starts the child and judges its outcome. Xvfb and xdotool are named as the
// programs the run needs.
TEST(ShellTextButtonXvfbTests, TwoButtonsClickedQuicklyOneAfterTheOtherBothAct) {
    EXPECT_TRUE(tessory::testing::passesUnderXvfb(clickTwoButtonsQuickly, "tessory-shell-text-buttons",
                                                  {"Xvfb", "xdotool"}));
}

} // namespace
} // namespace tessory::app
