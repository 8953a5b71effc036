#pragma once
// The desktop's own file chooser, through the XDG desktop portal
// (org.freedesktop.portal.FileChooser on the session bus): the Linux form of
// non-modal open and save panels. A request returns at once; its answer
// arrives later, on the GUI thread, exactly once: one chosen local path, the
// user's cancellation, or a failure (no portal, a refused request, an answer
// that is not one local file). The chooser never reads or writes the file.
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

    struct Answer {
        // noPortal: no file-chooser portal runs on the bus (nothing was shown).
        enum class Outcome { chosen, cancelled, failed, noPortal };
        Outcome outcome = Outcome::failed;
        QString localPath; // when chosen
    };
    using Answered = std::function<void(Answer)>;

    // Opens the chooser for one JSON or plain-text file on the session bus
    // (or `bus`). The answer is subscribed to before the request is sent, so
    // an answer that comes at once is not lost.
    static void choose(const QString& title, Chosen onChosen);
    static void choose(QDBusConnection bus, const QString& title, Chosen onChosen);
    // Opens the chooser for one PNG or JPEG image: attached to `parentWindow`
    // (the portal's "x11:<window id in hex>") as a modal sheet when one is
    // given, on its own and not modal otherwise.
    static void chooseImage(QDBusConnection bus, const QString& title, const QString& parentWindow, Chosen onChosen);

    // Asks where to save a new ZIP archive, proposing `proposedName`. The
    // returned request lives until it has answered; close() withdraws it,
    // answering cancelled.
    static PortalFileChooser* save(QDBusConnection bus, const QString& title, const QString& proposedName,
                                   Answered onAnswer);
    void close();
    // How many requests wait for the user's answer: a chooser is on screen.
    static int waitingRequests() noexcept { return waiting_; }

private slots:
    void response(uint code, const QVariantMap& results);

private:
    PortalFileChooser(QDBusConnection bus, Answered onAnswer)
        : bus_(std::move(bus)), onAnswer_(std::move(onAnswer)) {}
    // Sends the request of `method` with `options` (the handle token added).
    static PortalFileChooser* request(QDBusConnection bus, const QString& method, const QString& title,
                                      QVariantMap options, Answered onAnswer, const QString& parentWindow = {});
    void finish(Answer answer);

    QDBusConnection bus_;
    QString requestPath_;
    Answered onAnswer_;
    bool finished_ = false;
    static int waiting_;
};

} // namespace tessory::app
