#include "Surface/shell/CompactLayerRules.hpp"

#include "TessoryAppBoundary/accounts/CodexAccountFacts.hpp"

#include <algorithm>

namespace tessory::app::CompactLayerRules {

namespace {
bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}
} // namespace

double stripWidth(double compactSurfaceWidth, double maximumSurfaceWidth) noexcept {
    return std::max(std::min(compactSurfaceWidth, maximumSurfaceWidth) - 20 - 24, 1.0);
}

bool showsStatus(const CompactIdentityFacts& facts) noexcept {
    if (facts.isAuthenticated) return false;
    return facts.identityWidth >= 4 + 4 + 18 + (facts.nameWidth + 3) + (facts.statusWidth + 3);
}

std::string identityHelp(bool isAuthenticated, const std::string& name, const std::string& status) {
    return isAuthenticated ? name : name + " · " + status;
}

bool showsMusic(bool musicModuleEnabled, bool surfaceVisible, bool hasTitle, double trailingWidth) noexcept {
    return musicModuleEnabled && surfaceVisible && hasTitle && trailingWidth > 0;
}

std::string factDetail(std::string_view id, const std::string& detail, const std::string& notchValue,
                       const std::string& waiting) {
    const std::string_view mark = boundary::CodexAccountFacts::pendingRefreshMark;
    if ((id == "quota" || id == "count" || id == "reset") && endsWith(detail, mark)) {
        const std::string base = detail.substr(0, detail.size() - mark.size());
        if (base.empty() || base == "等待更新") return waiting;
        return base + " · " + waiting;
    }
    if (id == "account" && notchValue != detail && endsWith(notchValue, mark)) return detail + " · " + waiting;
    return detail;
}

std::string factLabel(const std::string& title, const std::string& detail) { return title + ": " + detail; }

} // namespace tessory::app::CompactLayerRules
