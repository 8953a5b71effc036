#include "UserAccountViews/model/CatalogSymbols.hpp"

#include "TessoryAppBoundary/icons/TessoryIconCatalog.hpp"
#include "UserAccountViews/model/UserProfilePageModel.hpp"

namespace tessory::app {

QVariantList CatalogSymbols::strokes(const QString& symbol) const {
    const std::string name = symbol.toStdString();
    auto role = boundary::legacySymbol(name);
    if (!role && name.ends_with(".fill")) role = boundary::legacySymbol(std::string_view(name).substr(0, name.size() - 5));
    return role ? iconStrokes(*role) : QVariantList();
}

} // namespace tessory::app
