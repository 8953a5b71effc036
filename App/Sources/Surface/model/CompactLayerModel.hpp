#pragma once
// What the shell and the compact strip draw: the stage, the rendered size,
// corner, launcher band and centre offset of the current frame, the layers'
// opacities, the material, whether the surface takes input, and the account
// facts beside the camera housing. `changed` is
// emitted only when one of these values changed.
//
// GUI thread only; the panel model must outlive it.

#include "Surface/model/PreviewSurfaceModel.hpp"

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantList>

namespace tessory::app {

class CompactLayerModel final : public QObject {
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
    Q_PROPERTY(bool hoverEffectActive READ hoverEffectActive NOTIFY changed)
    Q_PROPERTY(QColor fillColor READ fillColor NOTIFY changed)
    Q_PROPERTY(QString productName READ productName CONSTANT)
    Q_PROPERTY(QVariantList notchFacts READ notchFacts NOTIFY changed)

public:
    struct Values {
        QString stage;
        double surfaceWidth = 0;
        double surfaceHeight = 0;
        double cornerRadius = 0;
        double launcherHeight = 0;
        double centerOffsetX = 0;
        double compactOpacity = 0;
        double expandedOpacity = 0;
        bool interactionAdmitted = false;
        bool hoverEffectActive = false;
        QColor fillColor;
        std::vector<boundary::CompactAccountFact> notchFacts;

        friend bool operator==(const Values&, const Values&) = default;
    };

    explicit CompactLayerModel(const PreviewSurfaceModel& model, QObject* parent = nullptr);

    // Reads the model again; emits `changed` when something differs.
    void refresh();

    // What the model shows now.
    static Values valuesOf(const PreviewSurfaceModel& model);

    QString stage() const { return values_.stage; }
    double surfaceWidth() const { return values_.surfaceWidth; }
    double surfaceHeight() const { return values_.surfaceHeight; }
    double cornerRadius() const { return values_.cornerRadius; }
    double launcherHeight() const { return values_.launcherHeight; }
    double centerOffsetX() const { return values_.centerOffsetX; }
    double compactOpacity() const { return values_.compactOpacity; }
    double expandedOpacity() const { return values_.expandedOpacity; }
    bool interactionAdmitted() const { return values_.interactionAdmitted; }
    bool hoverEffectActive() const { return values_.hoverEffectActive; }
    QColor fillColor() const { return values_.fillColor; }
    QString productName() const { return QStringLiteral("Tessory"); }
    // Each fact of the strip: id, title, the value it shows, whether it is available.
    QVariantList notchFacts() const;

signals:
    void changed();

private:
    const PreviewSurfaceModel& model_;
    Values values_;
};

} // namespace tessory::app
