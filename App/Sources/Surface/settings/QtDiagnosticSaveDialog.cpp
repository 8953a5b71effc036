#include "Surface/settings/QtDiagnosticSaveDialog.hpp"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>

namespace tessory::app {

QtDiagnosticSaveDialog::~QtDiagnosticSaveDialog() {
    if (dialog_) dialog_->deleteLater();
}

void QtDiagnosticSaveDialog::present(const Request& request, Reply reply) {
    dismiss();
    auto* dialog = new QFileDialog(nullptr, QString::fromStdString(request.title));
    dialog->setObjectName(QStringLiteral("tessory.settings.exportDiagnostics.dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("ZIP (*.zip)"));
    dialog->setDefaultSuffix(QStringLiteral("zip"));
    dialog->selectFile(QString::fromStdString(request.proposedName));
    dialog->setWindowModality(Qt::NonModal);
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
    // Qt's own dialog shows what the export covers; a platform dialog has no
    // place for it.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
        auto* message = new QLabel(QString::fromStdString(request.message), dialog);
        message->setWordWrap(true);
        grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
    }
    auto shared = std::make_shared<Reply>(std::move(reply));
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, shared](int result) {
        std::optional<std::filesystem::path> chosen;
        if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
            chosen = std::filesystem::path(dialog->selectedFiles().front().toStdString());
        }
        if (*shared) (*shared)(std::move(chosen));
    });
    dialog_ = dialog;
    dialog->show();
    raise();
}

void QtDiagnosticSaveDialog::dismiss() {
    if (dialog_) dialog_->reject();
}

void QtDiagnosticSaveDialog::raise() {
    if (!dialog_) return;
    dialog_->raise();
    dialog_->activateWindow();
}

} // namespace tessory::app
