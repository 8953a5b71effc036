#pragma once
// The application's icon for menus and launchers: the status item's mark (the
// notch, a rounded bar, as TessoryPreviewApplication draws it) light on a dark
// rounded tile, the panel's own colours, so that it reads on light and dark
// menus alike. The same shape at every size, and as SVG for the scalable
// folder of the icon theme.
//
// Pure drawing, no display needed; thread-safe.

#include <QImage>

#include <string>
#include <vector>

namespace tessory::app {

// The sizes of the hicolor theme's fixed folders the install fills.
inline const std::vector<int>& applicationIconSizes() {
    static const std::vector<int> sizes{16, 22, 24, 32, 48, 64, 128, 256, 512};
    return sizes;
}

QImage applicationIcon(int size);
std::string applicationIconSvg();

} // namespace tessory::app
