#pragma once
// The save dialog of the diagnostics export: Qt's file dialog (the platform
// theme's own where one is installed, else Qt's), shown without blocking,
// above the panel and raised in front. Under X11 the raise is granted; a
// Wayland compositor decides focus itself and may leave the dialog behind
// other windows ("Show Save Window" then asks again).
//
// GUI thread only.

#include "Surface/settings/DiagnosticExportFlow.hpp"

#include <QPointer>

class QFileDialog;

namespace tessory::app {

class QtDiagnosticSaveDialog final : public DiagnosticSaveDialog {
public:
    QtDiagnosticSaveDialog() = default;
    ~QtDiagnosticSaveDialog() override;

    void present(const Request& request, Reply reply) override;
    void dismiss() override;
    void raise() override;

private:
    QPointer<QFileDialog> dialog_;
};

} // namespace tessory::app
