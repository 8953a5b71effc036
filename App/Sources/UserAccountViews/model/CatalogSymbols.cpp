/*
 * Looks a symbol name up in the icon catalogue and answers its role's strokes, or an empty list
 * for an unknown name.
 */
#include "UserAccountViews/model/CatalogSymbols.hpp"

#include "TessoryAppBoundary/icons/TessoryIconCatalog.hpp"
#include "UserAccountViews/model/UserProfilePageModel.hpp"

namespace tessory::app {

QVariantList CatalogSymbols::strokes(const QString& symbol) const {
    const auto role = boundary::symbolRole(symbol.toStdString());
    return role ? iconStrokes(*role) : QVariantList();
}

} // namespace tessory::app
