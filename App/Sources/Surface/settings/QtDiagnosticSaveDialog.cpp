#include "Surface/settings/QtDiagnosticSaveDialog.hpp"

#include "Surface/accounts/PortalFileChooser.hpp"

namespace tessory::app {

QtDiagnosticSaveDialog::QtDiagnosticSaveDialog() : QtDiagnosticSaveDialog(QDBusConnection::sessionBus()) {}

QtDiagnosticSaveDialog::QtDiagnosticSaveDialog(QDBusConnection bus) : bus_(std::move(bus)) {}

QtDiagnosticSaveDialog::~QtDiagnosticSaveDialog() { dismiss(); }

void QtDiagnosticSaveDialog::present(const Request& request, Reply reply) {
    dismiss();
    request_ = PortalFileChooser::save(
        bus_, QString::fromStdString(request.title), QString::fromStdString(request.proposedName),
        [reply = std::move(reply)](PortalFileChooser::Answer answer) {
            if (!reply) return;
            switch (answer.outcome) {
            case PortalFileChooser::Answer::Outcome::chosen:
                reply(std::filesystem::path(answer.localPath.toStdString()));
                return;
            case PortalFileChooser::Answer::Outcome::cancelled: reply(std::nullopt); return;
            case PortalFileChooser::Answer::Outcome::failed: reply(DiagnosticSaveAnswer::unavailable()); return;
            }
        });
}

void QtDiagnosticSaveDialog::dismiss() {
    if (request_) request_->close();
}

void QtDiagnosticSaveDialog::raise() {}

} // namespace tessory::app
