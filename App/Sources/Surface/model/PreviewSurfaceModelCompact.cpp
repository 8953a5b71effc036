// The compact strip's width budget and the playing title it shows: the
// user's identity, the notch facts and the title measured and fitted by the
// decisions in CompactLayerRules.

#include "Surface/model/PreviewSurfaceModel.hpp"
#include "Surface/decisions/ProductFactLayout.hpp"
#include "Surface/shell/CompactLayerRules.hpp"

#include <cmath>

namespace tessory::app {

namespace {

// Used when the runtime supplies no text measurer. Texts then count as zero wide, so the budget is
// still computed instead of dereferencing a null pointer.
class ZeroWidthMeasure final : public boundary::CompactTextMeasure {
public:
    double width(std::string_view, double, Weight) const override { return 0; }
};

} // namespace

struct PreviewSurfaceModel::CompactBudgetCache {
    // Decides whether the cached budget may be reused, so a new input to the budget must be added
    // here too, or a change in it would return the old result. Values and ids compare element by
    // element, so reordered facts also miss the cache.
    struct Key {
        double maximumWidth = 0;
        Dev2UserPresentation identity;
        std::optional<std::string> title;
        std::vector<std::string> notchValues;
        std::vector<std::string> ids;
        friend bool operator==(const Key&, const Key&) = default;
    };
    Key key;
    boundary::CompactWidthBudget budget;
    // Kept beside the budget so that compactIdentityTextWidths can return them without measuring
    // again.
    double nameWidth = 0;
    double statusWidth = 0;
};

boundary::CompactWidthBudget PreviewSurfaceModel::compactBudget() const {
    static const ZeroWidthMeasure zero;
    const boundary::CompactTextMeasure& measure = runtime_.compactTextMeasure ? *runtime_.compactTextMeasure : zero;
    const auto facts = notchFacts();
    CompactBudgetCache::Key key{maximumSurfaceWidth_, workspaceUserPresentation(), std::nullopt, {}, {}};
    // While the surface is hidden or the music module is off, the title stays out of the key.
    // Toggling either with a title set therefore changes the key and forces a new budget.
    if (observedMusicTitle_ && productSurfaceVisible_ && workspaceFacts_.enabledModules.contains(WorkspaceModule::music))
        key.title = observedMusicTitle_;
    for (const auto& fact : facts) {
        key.notchValues.push_back(fact.notchValue);
        key.ids.push_back(fact.id);
    }
    // Read on every frame of a morph: texts are measured only when they change.
    if (compactBudgetCache_ && compactBudgetCache_->key == key) return compactBudgetCache_->budget;

    using Weight = boundary::CompactTextMeasure::Weight;
    CompactBudgetFacts inputs;
    inputs.maximumWidth = maximumSurfaceWidth_;
    // Widths round up to whole units, so 41.2 becomes 42 and the budget is never given less than
    // the text measured.
    inputs.nameWidth = std::ceil(measure.width(key.identity.name, 11, Weight::regular));
    inputs.statusWidth = std::ceil(measure.width(key.identity.status, 11, Weight::regular));
    inputs.isAuthenticated = key.identity.isAuthenticated;
    if (key.title) inputs.musicTitleWidth = std::ceil(measure.width(*key.title, 11, Weight::medium));
    for (const auto& fact : facts) inputs.items.push_back(boundary::CompactMeasuredItem::notchFact(fact, measure));
    // Copied out before inputs is moved into the budget request below.
    const double nameWidth = inputs.nameWidth;
    const double statusWidth = inputs.statusWidth;
    boundary::CompactWidthBudget budget(CompactLayerRules::budgetRequest(std::move(inputs)));
    compactBudgetCache_ =
        std::make_shared<CompactBudgetCache>(CompactBudgetCache{std::move(key), budget, nameWidth, statusWidth});
    return budget;
}

// The budget call is made for its side effect: once it returns, the cache exists and matches the
// current inputs, so it can be dereferenced.
std::pair<double, double> PreviewSurfaceModel::compactIdentityTextWidths() const {
    (void)compactBudget();
    return {compactBudgetCache_->nameWidth, compactBudgetCache_->statusWidth};
}

double PreviewSurfaceModel::compactFactMeasuredWidth(const boundary::CompactAccountFact& fact) const {
    static const ZeroWidthMeasure zero;
    const boundary::CompactTextMeasure& measure = runtime_.compactTextMeasure ? *runtime_.compactTextMeasure : zero;
    return ProductFactLayout::compactFactWidth(
        std::ceil(measure.width(fact.notchValue, 11, boundary::CompactTextMeasure::Weight::medium)), fact.id);
}

std::vector<boundary::CompactAccountFact> PreviewSurfaceModel::visibleCompactFacts() const {
    return CompactLayerRules::visibleFacts(notchFacts(), compactBudget().visibleIDs);
}

// Stricter than the title check in compactBudget, which ignores the stage: a title already stored
// still counts towards the budget outside presence.
bool PreviewSurfaceModel::observesCompactMusic() const {
    return productSurfaceVisible_ && state_.stage == boundary::SurfaceStage::presence &&
        workspaceFacts_.enabledModules.contains(WorkspaceModule::music);
}

// An empty optional clears the title. An equal title returns early, so repeated reports cause no
// refresh, revision bump or announcement. The new value is stored first, so the calls after it run
// against the updated title.
void PreviewSurfaceModel::setObservedMusicTitle(std::optional<std::string> title) {
    if (title == observedMusicTitle_) return;
    observedMusicTitle_ = std::move(title);
    refreshProductPresentation();
    bumpContentRevision();
    announceFactChange();
    published();
}

} // namespace tessory::app
