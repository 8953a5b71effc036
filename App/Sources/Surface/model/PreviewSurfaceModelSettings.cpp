// The settings page's own state in the panel model: the selected section.

#include "Surface/model/PreviewSurfaceModel.hpp"

namespace tessory::app {

void PreviewSurfaceModel::selectSettingsSection(ProductSettingsSection section) {
    if (section == ProductSettingsSection::system) ++settingsSystemSelection_;
    if (section != settingsSection_) {
        settingsSection_ = section;
        // Leaving a section ends what it had open.
        if (productPage_ == "settings") bumpContentRevision();
        published();
        return;
    }
    if (section == ProductSettingsSection::system) {
        bumpContentRevision();
        published();
    }
}

} // namespace tessory::app
