#include "Surface/panel/SurfacePanelInput.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::app {

bool SurfacePanelKeyRecord::keyDown(std::uint32_t code, bool panelIsKey, double uptime) {
    if (!panelIsKey) return false;
    pressed_.insert(code);
    lastKeyDownAt_ = uptime;
    return true;
}

bool SurfacePanelKeyRecord::keyUp(std::uint32_t code) { return pressed_.erase(code) > 0; }

double SurfacePanelKeyRecord::stalenessLimit(double repeatDelay, double repeatInterval) noexcept {
    const double limit = repeatDelay + repeatInterval;
    if (!std::isfinite(limit)) return kMaximumStaleness;
    return std::clamp(limit, kMinimumStaleness, kMaximumStaleness);
}

bool SurfacePanelKeyRecord::hasActiveKeyPress(bool panelIsKey, double uptime, double repeatDelay,
                                              double repeatInterval) {
    if (!panelIsKey || pressed_.empty()) return false;
    if (uptime - lastKeyDownAt_ > stalenessLimit(repeatDelay, repeatInterval)) pressed_.clear();
    return !pressed_.empty();
}

int SurfaceClickCounter::press(double uptime, double x, double y, double doubleClickInterval, double distance) {
    const bool continues = lastAt_ && uptime - *lastAt_ <= doubleClickInterval && std::abs(x - lastX_) <= distance &&
                           std::abs(y - lastY_) <= distance;
    count_ = continues ? count_ + 1 : 1;
    lastAt_ = uptime;
    lastX_ = x;
    lastY_ = y;
    return count_;
}

} // namespace tessory::app
