#pragma once
// What the rail of global controls beside the page reads (`panelModel.rail`):
// its controls in order, the update item, and whether the rail as a whole
// takes input now. A press goes through `activate`, which asks the rules
// again, so a control drawn a moment ago as enabled cannot act once it is
// not. `changed` is emitted only when a value the rail reads changed.
//
// GUI thread only; the panel model and the sub-models given must outlive it.

#include "Surface/model/NavigationModel.hpp"
#include "Surface/model/PreviewSurfaceModel.hpp"
#include "Surface/settings/QuitConfirmationModel.hpp"
#include "Surface/shell/AccountInteractionChoice.hpp"
#include "Surface/shell/ProductContentFrameRules.hpp"
#include "Surface/shell/WorkspaceGlobalControls.hpp"
#include "TessoryFoundation/workspace/WorkspaceLayout.hpp"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

namespace tessory::app {

class RailModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList controls READ controls NOTIFY changed)
    Q_PROPERTY(QVariantMap updateItem READ updateItem NOTIFY changed)
    Q_PROPERTY(bool disabled READ disabled NOTIFY changed)
    // Whether the language guide may point at the language button now (the
    // guide itself still decides when it shows).
    Q_PROPERTY(bool languageGuideMayAppear READ languageGuideMayAppear NOTIFY changed)
    // The gap between the page and the rail, the same one the panel is sized with.
    Q_PROPERTY(double navigationGap READ navigationGap NOTIFY changed)
    // How far the rail moves sideways beside the dashboard (negative: towards the page).
    Q_PROPERTY(double offset READ offset NOTIFY changed)
    // The offered update's install button pulses now.
    Q_PROPERTY(bool updatePulses READ updatePulses NOTIFY changed)

public:
    struct Sources {
        // Null: no update engine.
        std::function<ProductUpdateSnapshot()> updateSnapshot;
        // An account dialog is open, and which: the add choice alone.
        std::function<AccountInteractionFacts()> accountInteraction;
        // The workspace's arrangement lock: whether it may change now, and
        // the change. Null: the button stays disabled.
        std::function<bool()> canChangeArrangement;
        std::function<void()> toggleArrangement;
        // The AI page can be revealed, and the reveal. Null: the button stays disabled.
        std::function<bool()> aiRevealAvailable;
        std::function<void()> revealAI;
        // The first-launch question stands in place of the page. Null: never.
        std::function<bool()> offersLaunchAtLoginChoice;
        // The dashboard's layout, which the rail's offset follows. Null: no offset.
        std::function<foundation::WorkspaceLayout()> dashboardLayout;
    };

    RailModel(PreviewSurfaceModel& model, NavigationModel& navigation, QuitConfirmationModel& quit, Sources sources,
              QObject* parent = nullptr);
    ~RailModel() override;

    void refresh();

    QVariantList controls() const { return controls_; }
    QVariantMap updateItem() const { return updateItem_; }
    bool disabled() const { return disabled_; }
    bool languageGuideMayAppear() const { return languageGuideMayAppear_; }
    double navigationGap() const { return navigationGap_; }
    double offset() const { return offset_; }
    bool updatePulses() const { return updatePulses_; }

    // A press on the control with this identifier.
    Q_INVOKABLE void activate(const QString& identifier);

    // For tests: the facts the controls are worked out from now.
    WorkspaceGlobalControlFacts facts() const;
    LanguageGuideFacts languageGuideFacts() const;
    ProductRailOffsetFacts offsetFacts() const;

signals:
    void changed();

private:
    bool offersLaunchAtLoginChoice() const;
    ProductUpdateSnapshot updateSnapshot() const;

    PreviewSurfaceModel& model_;
    NavigationModel& navigation_;
    QuitConfirmationModel& quit_;
    Sources sources_;
    QVariantList controls_;
    QVariantMap updateItem_;
    bool disabled_ = false;
    bool languageGuideMayAppear_ = false;
    double navigationGap_ = 0;
    double offset_ = 0;
    bool updatePulses_ = false;
    std::size_t chromeObserver_ = 0;
};

} // namespace tessory::app
