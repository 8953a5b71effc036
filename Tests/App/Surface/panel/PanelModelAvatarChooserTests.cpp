// The avatar chooser the panel opens, against a stand-in portal on a private
// session bus and a panel window on a private X server: from the workspace
// card it is a modal sheet of the visible panel window (the portal gets that
// window's handle) with the system's own title, it is not opened at all
// while the panel window is hidden, and outside the card it stands on its own.

#include "Surface/panel/PanelModel.hpp"
#include "Surface/panel/PreviewSurfacePanel.hpp"

#include "App/Surface/support/PrivateSessionBus.hpp"
#include "App/Surface/support/XvfbChild.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QWindow>

#include <cstdlib>

namespace tessory::app {
namespace {

using tessory::testing::expect;

// Records each OpenFile it is asked and answers it cancelled.
class SheetRecordingPortal final : public QDBusVirtualObject {
public:
    int requests = 0;
    QString parentWindow;
    QString title;
    bool modal = false;

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QStringLiteral("OpenFile")) return false;
        ++requests;
        parentWindow = message.arguments().value(0).toString();
        title = message.arguments().value(1).toString();
        const auto options = qdbus_cast<QVariantMap>(message.arguments().value(2));
        modal = options.value(QStringLiteral("modal")).toBool();
        auto sender = message.service();
        sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
        const auto path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                              .arg(sender, options.value(QStringLiteral("handle_token")).toString());
        auto response = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"),
                                                   QStringLiteral("Response"));
        response << 1u << QVariantMap{};
        connection.send(response);
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
        return true;
    }
};

std::string& chooserBusAddress() {
    static std::string address;
    return address;
}

int driveAvatarChooser(const std::filesystem::path&) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", chooserBusAddress().c_str(), 1);
    int argc = 1;
    char name[] = "avatar-chooser";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    {
        auto portalBus = QDBusConnection::connectToBus(QString::fromStdString(chooserBusAddress()),
                                                       QStringLiteral("stand-in-portal"));
        SheetRecordingPortal portal;
        portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
        portalBus.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal);

        PreviewSurfaceModel model{boundary::PreviewSurfaceState::initial(), nullptr, nullptr,
                                  PreviewRuntimeDependencies{}};
        PanelModel::Actions actions;
        actions.makeUserAccounts = [] { return std::shared_ptr<useraccounts::UserAccountController>(); };
        PanelModel panel(model, std::move(actions));
        QWindow window;
        window.setObjectName(QString::fromLatin1(PreviewSurfacePanel::kIdentifier));
        window.resize(320, 200);

        int answers = 0;
        const auto choose = [&](bool inWorkspaceCard) {
            panel.chooseAvatar(inWorkspaceCard, [&](std::optional<QString>) { ++answers; });
        };
        // A short while for an OpenFile that should not come.
        const auto settle = [] {
            QElapsedTimer waited;
            waited.start();
            while (waited.elapsed() < 1500) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        };

        // The panel window hidden: no dialog, no answer.
        choose(true);
        settle();
        expect(portal.requests == 0 && answers == 0, "a hidden panel window gets no chooser");

        // Shown: a modal sheet of that window, with the system's title.
        window.show();
        tessory::testing::waitUntil([&] { return window.isExposed(); }, "the panel window is shown");
        choose(true);
        tessory::testing::waitUntil([&] { return answers == 1; }, "the sheet is answered");
        const QString handle = QStringLiteral("x11:%1").arg(window.winId(), 0, 16);
        expect(portal.requests == 1, "one request for the sheet");
        expect(portal.parentWindow == handle,
               "the sheet names the panel window: " + portal.parentWindow.toStdString() + " for " +
                   handle.toStdString());
        expect(portal.modal, "the sheet is modal");
        expect(portal.title.isEmpty(), "the dialog keeps the system's own title, not " + portal.title.toStdString());

        // Outside the card: a dialog of its own.
        choose(false);
        tessory::testing::waitUntil([&] { return answers == 2; }, "the free dialog is answered");
        expect(portal.requests == 2 && portal.parentWindow.isEmpty(), "outside the card the dialog has no parent");

        portalBus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        portalBus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("stand-in-portal"));
    return tessory::testing::xvfbChildFailures();
}

TEST(PanelModelAvatarChooserTests, FromTheCardTheChooserIsTheShownPanelWindowsSheetAndNothingWhileItIsHidden) {
    tessory::testing::TemporaryDirectory folder{"tessory-avatar-chooser"};
    tessory::testing::application::PrivateSessionBus bus;
    ASSERT_TRUE(bus.start(folder.path()));
    chooserBusAddress() = bus.address();
    EXPECT_TRUE(tessory::testing::underXvfb(driveAvatarChooser, folder.path()));
}

} // namespace
} // namespace tessory::app
