/*
 * Asks for a save location through the desktop portal and falls back to the application's own
 * window only when there is no portal. A portal that fails is reported as unavailable, with no
 * second dialog. Both routes answer through one shared reply. The open dialogs are held by
 * QPointer, which turns null once its object is destroyed, so a later dismiss or raise skips it.
 */
#include "Surface/settings/QtDiagnosticSaveDialog.hpp"

#include "Surface/base/PortalFileChooser.hpp"
#include "Surface/settings/FileSaveWindow.hpp"

#include <QGuiApplication>
#include <QStandardPaths>

namespace tessory::app {

QtDiagnosticSaveDialog::QtDiagnosticSaveDialog() : QtDiagnosticSaveDialog(QDBusConnection::sessionBus()) {}

QtDiagnosticSaveDialog::QtDiagnosticSaveDialog(QDBusConnection bus, std::filesystem::path fallbackFolder)
    : bus_(std::move(bus)), fallbackFolder_(std::move(fallbackFolder)) {
    if (fallbackFolder_.empty()) {
        fallbackFolder_ = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
    }
}

// The portal callback holds this object's pointer, so an open request is closed before the object
// goes.
QtDiagnosticSaveDialog::~QtDiagnosticSaveDialog() { dismiss(); }

void QtDiagnosticSaveDialog::present(const Request& request, Reply reply) {
    // Closes an earlier dialog while request_ and window_ still point to it; they may be
    // overwritten below.
    dismiss();
    // The answer lambda is copied into the portal callback and again into the own window's; the
    // shared pointer lets the copies use a single reply.
    auto shared = std::make_shared<Reply>(std::move(reply));
    const auto answer = [shared](DiagnosticSaveAnswer value) {
        if (*shared) (*shared)(std::move(value));
    };
    // Built as a separate value because the callback can run after this call has returned, when
    // the request reference may no longer be valid.
    FileSaveWindow::Request own{.title = QString::fromStdString(request.title),
                                .proposedName = QString::fromStdString(request.proposedName),
                                .folder = fallbackFolder_,
                                .language = request.language};
    request_ = PortalFileChooser::save(
        bus_, own.title, own.proposedName, [this, answer, own](PortalFileChooser::Answer portal) {
            switch (portal.outcome) {
            case PortalFileChooser::Answer::Outcome::chosen:
                answer(std::filesystem::path(portal.localPath.toStdString()));
                return;
            case PortalFileChooser::Answer::Outcome::cancelled: answer(std::nullopt); return;
            case PortalFileChooser::Answer::Outcome::failed: answer(DiagnosticSaveAnswer::unavailable()); return;
            case PortalFileChooser::Answer::Outcome::noPortal:
                // No portal on this desktop: the user still gets a dialog,
                // the application's own (a window needs the GUI application).
                if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
                    answer(DiagnosticSaveAnswer::unavailable());
                    return;
                }
                // An empty choice from the window passes on as nullopt, the same answer as a
                // cancelled portal dialog.
                window_ = FileSaveWindow::open(own, [answer](std::optional<std::filesystem::path> chosen) {
                    answer(std::move(chosen));
                });
                return;
            }
        });
}

void QtDiagnosticSaveDialog::dismiss() {
    if (request_) request_->close();
    if (window_) window_->close();
}

void QtDiagnosticSaveDialog::raise() {
    if (window_) window_->raise();
}

} // namespace tessory::app
