#pragma once
// What the QML views read of the panel model: the rendered motion and chrome
// of the current frame, the stage, and the texts, as Qt properties that
// announce one change signal whenever any of them changed. Main thread only;
// the model must outlive the bridge.

#include "Surface/model/PreviewSurfaceModel.hpp"

#include <QColor>
#include <QObject>
#include <QString>

namespace tessory::app {

class PreviewSurfaceViewBridge final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString stage READ stage NOTIFY changed)
    Q_PROPERTY(double surfaceWidth READ surfaceWidth NOTIFY changed)
    Q_PROPERTY(double surfaceHeight READ surfaceHeight NOTIFY changed)
    Q_PROPERTY(double cornerRadius READ cornerRadius NOTIFY changed)
    Q_PROPERTY(double launcherHeight READ launcherHeight NOTIFY changed)
    Q_PROPERTY(double centerOffsetX READ centerOffsetX NOTIFY changed)
    Q_PROPERTY(double compactOpacity READ compactOpacity NOTIFY changed)
    Q_PROPERTY(double expandedOpacity READ expandedOpacity NOTIFY changed)
    Q_PROPERTY(bool interactionAdmitted READ interactionAdmitted NOTIFY changed)
    Q_PROPERTY(QColor fillColor READ fillColor NOTIFY changed)
    Q_PROPERTY(QString productName READ productName CONSTANT)

public:
    explicit PreviewSurfaceViewBridge(PreviewSurfaceModel& model, QObject* parent = nullptr);
    ~PreviewSurfaceViewBridge() override;

    QString stage() const;
    double surfaceWidth() const;
    double surfaceHeight() const;
    double cornerRadius() const;
    double launcherHeight() const;
    double centerOffsetX() const;
    double compactOpacity() const;
    double expandedOpacity() const;
    bool interactionAdmitted() const;
    QColor fillColor() const;
    QString productName() const { return QStringLiteral("Tessory"); }

signals:
    void changed();

private:
    PreviewSurfaceModel& model_;
    std::size_t motionObserver_ = 0;
    std::size_t modelObserver_ = 0;
};

} // namespace tessory::app
