#pragma once
// The desktop's own file chooser, through the XDG desktop portal
// (org.freedesktop.portal.FileChooser.OpenFile on the session bus): the
// Linux form of a non-modal open panel. The request returns at once; the
// chosen local path (or nothing, when the user cancelled, the portal is
// missing or the answer is not one local file) arrives later through
// `onChosen`, on the GUI thread. The chooser never reads the file.
//
// GUI thread only.

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tessory::app {

class PortalFileChooser final : public QObject {
    Q_OBJECT

public:
    using Chosen = std::function<void(std::optional<QString> localPath)>;

    // Opens the chooser for one JSON or plain-text file. A request made while
    // another is open replaces its answer.
    static void choose(const QString& title, Chosen onChosen);

private slots:
    void response(uint code, const QVariantMap& results);

private:
    explicit PortalFileChooser(Chosen onChosen) : onChosen_(std::move(onChosen)) {}
    Chosen onChosen_;
};

} // namespace tessory::app
