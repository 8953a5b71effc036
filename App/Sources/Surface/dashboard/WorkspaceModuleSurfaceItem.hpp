#pragma once
// A module card's ground ("WorkspaceModuleSurface" in "Tessory.Shell"): the
// dark surface of the card's rounded contour with its highlight, its two drop
// shadows and its sheen, and the pointer's light clipped to the contour. The
// item reaches `shadowReach` past the card on every side so the shadows have
// room (what reaches further is cut); the card lies inside that margin. The looks come from the card
// surface's values; the views set where the light is and how strongly it
// shows (they animate both). It takes no hits and is hidden from
// accessibility. GUI thread only.

#include "Dashboard/cards/WorkspaceCardSurface.hpp"
#include "Surface/paint/SurfaceDirectPaintedItem.hpp"

#include <array>
#include <memory>

namespace tessory::app {

class WorkspaceModuleSurfaceItem : public SurfaceDirectPaintedItem {
    Q_OBJECT
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY lookChanged)
    Q_PROPERTY(bool increasedContrast READ increasedContrast WRITE setIncreasedContrast NOTIFY lookChanged)
    // The light's centre in the card's coordinates, and its strength 0...1.
    Q_PROPERTY(double lightX READ lightX WRITE setLightX NOTIFY lookChanged)
    Q_PROPERTY(double lightY READ lightY WRITE setLightY NOTIFY lookChanged)
    Q_PROPERTY(double lightOpacity READ lightOpacity WRITE setLightOpacity NOTIFY lookChanged)
    // False: the light alone, over a ground another surface draws (the
    // launcher shelf's under the apps and plugins cards).
    Q_PROPERTY(bool groundShown READ groundShown WRITE setGroundShown NOTIFY lookChanged)
    Q_PROPERTY(double cornerRadius READ cornerRadius CONSTANT)
    Q_PROPERTY(double shadowReach READ shadowReach CONSTANT)

public:
    explicit WorkspaceModuleSurfaceItem(QQuickItem* parent = nullptr);
    ~WorkspaceModuleSurfaceItem() override;

    bool expanded() const noexcept { return expanded_; }
    void setExpanded(bool expanded);
    bool increasedContrast() const noexcept { return increasedContrast_; }
    void setIncreasedContrast(bool increased);
    bool groundShown() const noexcept { return groundShown_; }
    void setGroundShown(bool shown);
    double lightX() const noexcept { return lightX_; }
    void setLightX(double x);
    double lightY() const noexcept { return lightY_; }
    void setLightY(double y);
    double lightOpacity() const noexcept { return lightOpacity_; }
    void setLightOpacity(double opacity);
    static double cornerRadius() noexcept;
    static double shadowReach() noexcept;

    static void registerType();
    // How many grounds (shadows, fill and sheen) this process has painted,
    // into a kept image or directly.
    static int groundsPainted() noexcept;

signals:
    void lookChanged();

protected:
    Painting painting() const override;

private:
    class KeptGround;
    void set(double& field, double value);

    bool expanded_ = false;
    bool increasedContrast_ = false;
    bool groundShown_ = true;
    double lightX_ = 0;
    double lightY_ = 0;
    double lightOpacity_ = 0;
    // The ground kept for the size and look it was painted at.
    mutable std::shared_ptr<KeptGround> keptGround_;
    mutable QSizeF keptSize_;
    mutable std::array<WorkspaceColorStop, 3> keptStops_{};
};

} // namespace tessory::app
