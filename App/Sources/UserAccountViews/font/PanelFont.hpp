#pragma once
// The panel's typeface, named rather than left to the desktop: a Linux
// desktop without a font configuration of its own hands Qt a family that
// fontconfig may resolve to a serif face, which then stands beside the
// buttons' sans. DejaVu Sans (Debian's fonts-dejavu-core) draws the Latin
// texts and WenQuanYi Micro Hei (fonts-wqy-microhei) the Chinese ones, both
// sans; a text the first lacks a glyph for falls to the second. Kept with
// the account views, the lowest module that draws, so the surface and the
// account views' own programs set the same face.

#include <QStringList>

namespace tessory::app {

// The families, in the order Qt tries them for each character.
QStringList panelFontFamilies();
// Makes them the application's default font (its size and weight kept).
// Call once the Qt application exists, before any view is loaded.
void usePanelFont();

} // namespace tessory::app
