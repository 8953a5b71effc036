#pragma once
// The icon catalogue's pictures by system symbol name, for views that name a
// symbol where they draw it ("envelope", "doc.on.doc"). Registered as the QML
// singleton `CatalogSymbols` of "Tessory.UserAvatar". Main thread.

#include <QObject>
#include <QVariantList>

namespace tessory::app {

class CatalogSymbols : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The strokes of the symbol's picture (seven numbers a command, as
    // CatalogIcon draws them); a filled symbol draws its outline's picture;
    // none for a name the catalogue does not know.
    Q_INVOKABLE QVariantList strokes(const QString& symbol) const;
};

} // namespace tessory::app
