#pragma once
// The desktop's own file chooser, through the XDG desktop portal
// (org.freedesktop.portal.FileChooser.OpenFile on the session bus): the
// Linux form of a non-modal open panel. The request returns at once; the
// chosen local path (or nothing, when the user cancelled, the portal is
// missing or the answer is not one local file) arrives later through
// `onChosen`, on the GUI thread. The chooser never reads the file.
//
// GUI thread only.

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tessory::app {

class PortalFileChooser final : public QObject {
    Q_OBJECT

public:
    using Chosen = std::function<void(std::optional<QString> localPath)>;

    // Opens the chooser for one JSON or plain-text file on the session bus
    // (or `bus`). The answer is subscribed to before the request is sent, so
    // an answer that comes at once is not lost.
    static void choose(const QString& title, Chosen onChosen);
    static void choose(QDBusConnection bus, const QString& title, Chosen onChosen);

private slots:
    void response(uint code, const QVariantMap& results);

private:
    explicit PortalFileChooser(Chosen onChosen) : onChosen_(std::move(onChosen)) {}
    void finish(std::optional<QString> chosen);

    Chosen onChosen_;
    bool finished_ = false;
};

} // namespace tessory::app
