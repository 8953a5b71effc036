#pragma once
// The save dialog of the diagnostics export: the desktop's own save dialog
// through the XDG desktop portal (FileChooser.SaveFile on the session bus),
// non-modal, proposing the export's file name. Its answer is the chosen
// local file, a cancellation, or, when no portal answers the request, that
// no dialog could be shown (the export then fails instead of waiting).
// The portal's dialog has no place for the coverage summary, and the
// desktop decides its stacking: raising it does nothing.
//
// GUI thread only.

#include "Surface/settings/DiagnosticExportFlow.hpp"

#include <QDBusConnection>
#include <QPointer>

namespace tessory::app {

class PortalFileChooser;

class QtDiagnosticSaveDialog final : public DiagnosticSaveDialog {
public:
    // On the session bus, or on `bus`.
    QtDiagnosticSaveDialog();
    explicit QtDiagnosticSaveDialog(QDBusConnection bus);
    ~QtDiagnosticSaveDialog() override;

    void present(const Request& request, Reply reply) override;
    void dismiss() override;
    void raise() override;

private:
    QDBusConnection bus_;
    QPointer<PortalFileChooser> request_;
};

} // namespace tessory::app
