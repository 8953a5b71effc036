#pragma once

// UTF-8 text of the C++ side as the views' string.

#include <QString>

#include <string_view>

namespace tessory::app {

inline QString qtText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace tessory::app
