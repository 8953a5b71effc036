#include "Surface/application/ApplicationActivation.hpp"

#include <QGuiApplication>

namespace tessory::app {

ApplicationActivation::ApplicationActivation(QGuiApplication& application, std::function<void()> onActivated,
                                             QObject* parent)
    : QObject(parent), onActivated_(std::move(onActivated)) {
    // Qt reports changes only, so every report of the active state is a new activation.
    connect(&application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && onActivated_) onActivated_();
    });
}

} // namespace tessory::app
