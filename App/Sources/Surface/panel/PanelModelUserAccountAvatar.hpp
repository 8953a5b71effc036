#pragma once
// The signed-in user's avatar as the panel keeps it: decoded once for each
// distinct (session authority, avatar metadata, bytes) and then reused, so
// neither a read of the presentation nor a frame decodes anything. Each read
// only compares the kept key with the controller's current values: another
// session (even with the same bytes), another revision or other bytes show
// no picture until the next refresh decodes theirs.
//
// GUI thread only (the image is handed to the views).

#include "UserAccounts/controller/UserAccountController.hpp"

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryUserAccounts/avatar/ProfileAvatar.hpp"
#include "TessoryUserAccounts/state/UserAccountState.hpp"

#include <QImage>

#include <cstddef>
#include <functional>
#include <optional>

namespace tessory::app {

// What the avatar was decoded for.
struct StableAvatarKey {
    useraccounts::ProfileEditAuthority authority;
    useraccounts::ProfileAvatarMetadata metadata;
    platform::Bytes bytes;
};

// What the account offers now: the current edit authority, the avatar the
// profile details announce and the bytes loaded for it (each absent when so).
struct StableAvatarOffer {
    std::optional<useraccounts::ProfileEditAuthority> authority;
    const useraccounts::ProfileAvatarMetadata* metadata = nullptr;
    const platform::Bytes* bytes = nullptr;

    static StableAvatarOffer of(const useraccounts::UserAccountState& state,
                                std::optional<useraccounts::ProfileEditAuthority> authority);
};

namespace StableAvatarRules {

enum class Refresh { clear, keep, decode };

// After a change of the account: nothing to show (clear), the kept image is
// still the one (keep), or the offered bytes must be checked and decoded.
Refresh refresh(const StableAvatarKey* kept, const StableAvatarOffer& offer);

// Whether the kept image may be shown now: its authority is still current,
// and the details announce the same avatar with the same bytes.
bool shown(const StableAvatarKey* kept, bool keptAuthorityCurrent, const useraccounts::ProfileAvatarMetadata* metadata,
           const platform::Bytes* bytes);

} // namespace StableAvatarRules

// While the user's profile is open over the home, an editor that is not
// merely viewing (editing, busy, or holding a pending change) keeps the
// panel from collapsing when the pointer leaves.
bool profileEditorHoldsHoverExit(bool profilePresented, bool editorViewing, bool editorBusy, bool editorHasPending);

class StableUserAvatar {
public:
    // Decodes checked bytes to an image; a null image is no picture. The
    // default takes the first image the bytes hold.
    using Decoder = std::function<QImage(platform::ByteView)>;

    StableUserAvatar();
    explicit StableUserAvatar(Decoder decoder);

    // Brings the kept image in line with the account: without a controller
    // it is cleared; bytes that are not the service's canonical PNG for the
    // metadata, or that do not decode, leave no image.
    void refresh(const useraccounts::UserAccountController* controller, const useraccounts::UserAccountState& state);
    // The kept image while it may be shown, else a null image.
    QImage image(const useraccounts::UserAccountController* controller,
                 const useraccounts::UserAccountState& state) const;

    bool holds() const noexcept { return kept_.has_value(); }
    // How many times bytes were decoded.
    std::size_t decodes() const noexcept { return decodes_; }

private:
    struct Kept {
        StableAvatarKey key;
        QImage image;
    };
    Decoder decoder_;
    std::optional<Kept> kept_;
    std::size_t decodes_ = 0;
};

} // namespace tessory::app
