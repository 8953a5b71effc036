#pragma once
// The save dialog of the diagnostics export: the desktop's own save dialog
// through the XDG desktop portal (FileChooser.SaveFile on the session bus),
// non-modal, proposing the export's file name. Its answer is the chosen
// local file or a cancellation. Where no portal answers the request (a
// desktop without one), the application's own save window is shown instead,
// opening on `fallbackFolder` (the user's documents folder unless given).
// Neither dialog has a place for the coverage summary; the desktop decides
// the portal dialog's stacking, so raising reaches only the own window.
//
// GUI thread only.

#include "Surface/settings/DiagnosticExportFlow.hpp"

#include <QDBusConnection>
#include <QPointer>

#include <filesystem>

namespace tessory::app {

class FileSaveWindow;
class PortalFileChooser;

class QtDiagnosticSaveDialog final : public DiagnosticSaveDialog {
public:
    // On the session bus, or on `bus`.
    QtDiagnosticSaveDialog();
    explicit QtDiagnosticSaveDialog(QDBusConnection bus, std::filesystem::path fallbackFolder = {});
    ~QtDiagnosticSaveDialog() override;

    void present(const Request& request, Reply reply) override;
    void dismiss() override;
    void raise() override;

private:
    QDBusConnection bus_;
    std::filesystem::path fallbackFolder_;
    QPointer<PortalFileChooser> request_;
    QPointer<FileSaveWindow> window_;
};

} // namespace tessory::app
