/*
 * Turns the account's avatar bytes into one kept image and decides, at each read, whether that
 * image may still be shown. A refresh gathers the authority, metadata and bytes into an offer,
 * compares it with the kept key, and then drops, keeps or replaces the image. A read never
 * decodes; it repeats the comparison and returns a null image on a mismatch.
 * PanelModel::userAccountChanged reads before and after its refresh to learn whether the picture
 * moved.
 */
#include "Surface/panel/PanelModelUserAccountAvatar.hpp"

#include "TessoryUserAccounts/avatar/ProfileAvatarNormalizer.hpp"

namespace tessory::app {

namespace {

QImage firstImageOf(platform::ByteView bytes) {
    QImage image;
    if (!image.loadFromData(bytes.data(), static_cast<int>(bytes.size()))) return {};
    return image;
}

} // namespace

StableAvatarOffer StableAvatarOffer::of(const useraccounts::UserAccountState& state,
                                        std::optional<useraccounts::ProfileEditAuthority> authority) {
    StableAvatarOffer offer;
    offer.authority = std::move(authority);
    // Both pointers refer into the caller's state, so an offer must not outlive that state or be
    // used after it changes.
    if (state.profileDetails && state.profileDetails->avatar) offer.metadata = &*state.profileDetails->avatar;
    if (state.profileAvatarData) offer.bytes = &*state.profileAvatarData;
    return offer;
}

namespace StableAvatarRules {

Refresh refresh(const StableAvatarKey* kept, const StableAvatarOffer& offer) {
    // Metadata announced before its bytes are loaded also clears, so the old picture does not
    // stand in for the new one.
    if (!offer.authority || offer.metadata == nullptr || offer.bytes == nullptr) return Refresh::clear;
    if (kept != nullptr && kept->authority == *offer.authority && kept->metadata == *offer.metadata &&
        kept->bytes == *offer.bytes) {
        return Refresh::keep;
    }
    return Refresh::decode;
}

bool shown(const StableAvatarKey* kept, bool keptAuthorityCurrent, const useraccounts::ProfileAvatarMetadata* metadata,
           const platform::Bytes* bytes) {
    if (kept == nullptr || !keptAuthorityCurrent || metadata == nullptr || *metadata != kept->metadata) return false;
    return bytes != nullptr && *bytes == kept->bytes;
}

} // namespace StableAvatarRules

bool profileEditorHoldsHoverExit(bool profilePresented, bool editorViewing, bool editorBusy, bool editorHasPending) {
    return profilePresented && (!editorViewing || editorBusy || editorHasPending);
}

StableUserAvatar::StableUserAvatar() : decoder_(firstImageOf) {}

StableUserAvatar::StableUserAvatar(Decoder decoder) : decoder_(std::move(decoder)) {}

void StableUserAvatar::refresh(const useraccounts::UserAccountController* controller,
                               const useraccounts::UserAccountState& state) {
    if (controller == nullptr) {
        kept_.reset();
        return;
    }
    const auto offer = StableAvatarOffer::of(state, controller->currentProfileEditAuthority());
    switch (StableAvatarRules::refresh(kept_ ? &kept_->key : nullptr, offer)) {
    case StableAvatarRules::Refresh::clear: kept_.reset(); return;
    case StableAvatarRules::Refresh::keep: return;
    case StableAvatarRules::Refresh::decode: break;
    }
    // Dropped before the checks, so a failed validation or decode leaves no image instead of the
    // previous one.
    kept_.reset();
    try {
        useraccounts::ProfileAvatarNormalizer::validateServerPNG(*offer.bytes, *offer.metadata);
    } catch (const std::exception&) {
        return;
    }
    // Counted before the result is known: bytes that fail to decode still count, and since nothing
    // is kept, the next refresh with them decodes again.
    ++decodes_;
    QImage image = decoder_(*offer.bytes);
    if (image.isNull()) return;
    // The key takes its own copies, because the offer only points into the state.
    kept_ = Kept{{*offer.authority, *offer.metadata, *offer.bytes}, std::move(image)};
}

QImage StableUserAvatar::image(const useraccounts::UserAccountController* controller,
                               const useraccounts::UserAccountState& state) const {
    if (!kept_ || controller == nullptr) return {};
    // No authority is needed here: the controller is asked about the kept key's own one below.
    const auto offer = StableAvatarOffer::of(state, std::nullopt);
    if (!StableAvatarRules::shown(&kept_->key, controller->isCurrent(kept_->key.authority), offer.metadata,
                                  offer.bytes)) {
        return {};
    }
    return kept_->image;
}

} // namespace tessory::app
