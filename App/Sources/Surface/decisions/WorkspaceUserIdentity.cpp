/*
 * Reduces the account's state to one identity, then turns an identity into the name, status and
 * flags to show. The second step also takes the caller's word on whether the profile counts as
 * authenticated, which the identity itself does not record. Both steps work on the values passed
 * in and keep nothing.
 */
#include "Surface/decisions/WorkspaceUserIdentity.hpp"

#include "TessoryPlatform/text/Text.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"

namespace tessory::app {

namespace {

std::string translated(const char* source, product::ProductLanguage language) {
    return std::string(product::ProductStrings::text(source, language).view());
}

bool blank(const std::string& text) { return platform::trimWhitespaceAndNewlines(text).empty(); }

} // namespace

Dev2UserIdentity Dev2UserIdentity::from(const UserAccountStateFacts& state) {
    // These doubts outrank the phase: even a signed-in phase with a full profile yields
    // requiresValidation, and the profile is dropped.
    if (state.sessionValidationRequired || state.localLogoutUnconfirmed || state.storageFailure) {
        return {Kind::requiresValidation, std::nullopt};
    }
    if (state.phase == UserAccountPhase::signedIn) {
        if (state.profile && !state.profile->userID.empty()) return {Kind::signedIn, state.profile};
        return {Kind::signedOut, std::nullopt};
    }
    if (state.phase == UserAccountPhase::restoring) return {Kind::restoring, std::nullopt};
    // A sign-in still under way, such as awaitingCode, counts as signed out.
    return {Kind::signedOut, std::nullopt};
}

std::optional<std::string> Dev2UserIdentity::personalID() const {
    if (kind != Kind::signedIn || !profile || blank(profile->publicID)) return std::nullopt;
    return profile->publicID;
}

Dev2UserPresentation Dev2UserPresentation::from(const Dev2UserIdentity& identity, bool authenticated,
                                                          bool hasAvatar, product::ProductLanguage language) {
    using Kind = Dev2UserIdentity::Kind;
    const bool signedIn = identity.kind == Kind::signedIn && identity.profile;
    // Without the authenticated flag the profile is treated as absent: a signed-in identity then
    // shows the default name, the status for validation and no avatar, yet isGuest stays false.
    const UserProfileFacts* profile = signedIn && authenticated ? &*identity.profile : nullptr;
    const std::string own = profile ? profile->ownDisplayName : std::string();

    Dev2UserPresentation presentation;
    presentation.name = blank(own) ? translated("我的 Tessory", language) : own;
    const char* status = "未登录";
    switch (identity.kind) {
    case Kind::signedIn: status = profile ? "已登录" : "需要核验"; break;
    case Kind::signedOut: status = "未登录"; break;
    case Kind::restoring: status = "恢复中"; break;
    case Kind::requiresValidation: status = "需要核验"; break;
    }
    presentation.status = translated(status, language);
    presentation.fallbackName = own;
    presentation.isGuest = identity.kind == Kind::signedOut;
    presentation.isAuthenticated = profile != nullptr;
    presentation.showsAvatar = profile != nullptr && hasAvatar;
    return presentation;
}

} // namespace tessory::app
