#pragma once
// What the page frame and the workspace read of the navigation: the open page,
// the content revision (views that measure their natural size measure again
// when it changes), the transient notice, and which module card is expanded.
// Choosing a page goes to the coordinator, which routes it. `changed` is
// emitted only when one of these values changed.
//
// GUI thread only; the panel model must outlive it.

#include "Surface/model/PreviewSurfaceModel.hpp"

#include <QObject>
#include <QString>

#include <functional>

namespace tessory::app {

class NavigationModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString page READ page NOTIFY changed)
    Q_PROPERTY(qulonglong contentRevision READ contentRevision NOTIFY changed)
    Q_PROPERTY(QString notice READ notice NOTIFY changed)
    Q_PROPERTY(bool hasNotice READ hasNotice NOTIFY changed)
    Q_PROPERTY(QString expandedModule READ expandedModule NOTIFY changed)
    // The page frame around the open page: whether there is one (every page
    // but the home and the AI page), its title, the body's layout
    // ("clipboard", "files", "console" or "scrolling"), and the scrolling
    // body's width and viewport height.
    Q_PROPERTY(bool hasPageFrame READ hasPageFrame NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString bodyLayout READ bodyLayout NOTIFY changed)
    Q_PROPERTY(double scrollBodyWidth READ scrollBodyWidth NOTIFY changed)
    Q_PROPERTY(double bodyViewportHeight READ bodyViewportHeight NOTIFY changed)
    // The clipboard page's body: as tall as the history's rows ask.
    Q_PROPERTY(double clipboardBodyHeight READ clipboardBodyHeight NOTIFY changed)
    Q_PROPERTY(QString backLabel READ backLabel NOTIFY changed)
    // The status line under the accounts overview's body (empty: none).
    Q_PROPERTY(QString inlineStatus READ inlineStatus NOTIFY changed)
    Q_PROPERTY(bool hasInlineStatusStrip READ hasInlineStatusStrip NOTIFY changed)
    // The widest a page or a dialog sized by its content is laid out beside
    // the rail; the frame lays such content out at its ideal width capped
    // by this (`ShellRules.naturalLayoutWidth`) before it measures it.
    Q_PROPERTY(double naturalMaximumWidth READ naturalMaximumWidth NOTIFY changed)
    // The same for a scrolling page body, inside the page's insets.
    Q_PROPERTY(double bodyMaximumWidth READ bodyMaximumWidth NOTIFY changed)

public:
    struct Values {
        QString page;
        qulonglong contentRevision = 0;
        QString notice;
        bool hasNotice = false;
        QString expandedModule;
        bool hasPageFrame = false;
        QString title;
        QString bodyLayout;
        double scrollBodyWidth = 1;
        double bodyViewportHeight = 1;
        double clipboardBodyHeight = 1;
        QString backLabel;
        QString inlineStatus;
        bool hasInlineStatusStrip = false;
        double naturalMaximumWidth = 1;
        double bodyMaximumWidth = 1;

        friend bool operator==(const Values&, const Values&) = default;
    };

    NavigationModel(PreviewSurfaceModel& model, std::function<void(const std::string&)> openPage,
                    QObject* parent = nullptr);

    void refresh();
    static Values valuesOf(const PreviewSurfaceModel& model);

    QString page() const { return values_.page; }
    qulonglong contentRevision() const { return values_.contentRevision; }
    QString notice() const { return values_.notice; }
    bool hasNotice() const { return values_.hasNotice; }
    QString expandedModule() const { return values_.expandedModule; }
    bool hasPageFrame() const { return values_.hasPageFrame; }
    QString title() const { return values_.title; }
    QString bodyLayout() const { return values_.bodyLayout; }
    double scrollBodyWidth() const { return values_.scrollBodyWidth; }
    double bodyViewportHeight() const { return values_.bodyViewportHeight; }
    double clipboardBodyHeight() const { return values_.clipboardBodyHeight; }
    QString backLabel() const { return values_.backLabel; }
    QString inlineStatus() const { return values_.inlineStatus; }
    bool hasInlineStatusStrip() const { return values_.hasInlineStatusStrip; }
    double naturalMaximumWidth() const { return values_.naturalMaximumWidth; }
    double bodyMaximumWidth() const { return values_.bodyMaximumWidth; }

    Q_INVOKABLE void openPage(const QString& page);
    // The page frame's back button: where it leads depends on the page.
    Q_INVOKABLE void back();

signals:
    void changed();

private:
    PreviewSurfaceModel& model_;
    std::function<void(const std::string&)> openPage_;
    Values values_;
};

} // namespace tessory::app
