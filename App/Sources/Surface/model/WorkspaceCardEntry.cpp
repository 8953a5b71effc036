/*
 * Carries a profile request from the card to the panel and back to the card's form. fromCard()
 * turns the card's entry into the panel's, with the session's authority in it; later forForm()
 * compares that authority with the current one and gives the form an entry only if they are the
 * same. Account entries carry no authority and skip the check.
 */
#include "Surface/model/WorkspaceCardEntry.hpp"

#include <QString>
#include <QUrl>

namespace tessory::app {
namespace {

// The controller id travels as lowercase text. forForm() converts the current authority the same
// way before comparing, so letter case cannot make two equal sessions look different.
ProfileEditAuthority surfaceAuthorityOf(const useraccounts::ProfileEditAuthority& authority) {
    return {.actorUserID = authority.actorUserID,
            .controllerID = authority.controllerID.lowercaseString(),
            .generation = authority.generation};
}

} // namespace

std::optional<WorkspaceProfileEntry> WorkspaceCardEntry::fromCard(const profileviews::ProfileEntry& entry) {
    using Kind = profileviews::ProfileEntry::Kind;
    switch (entry.kind) {
    case Kind::profile: return WorkspaceProfileEntry::profile();
    case Kind::account: return WorkspaceProfileEntry::account();
    case Kind::edit:
        if (!entry.authority) return std::nullopt;
        return WorkspaceProfileEntry::edit(surfaceAuthorityOf(*entry.authority));
    case Kind::chooseAvatar:
        if (!entry.authority) return std::nullopt;
        return WorkspaceProfileEntry::chooseAvatar(surfaceAuthorityOf(*entry.authority));
    case Kind::droppedAvatar: {
        if (!entry.authority) return std::nullopt;
        const QUrl url(QString::fromStdString(entry.droppedURL));
        // A file URL for /tmp/a.png gives that path; a web address is valid but not local, and
        // gives no entry.
        if (!url.isValid() || !url.isLocalFile() || url.toLocalFile().isEmpty()) return std::nullopt;
        return WorkspaceProfileEntry::droppedAvatar(
            {url.toLocalFile().toStdString(), surfaceAuthorityOf(*entry.authority)});
    }
    }
    return std::nullopt;
}

std::optional<profileviews::ProfileEntry>
WorkspaceCardEntry::forForm(const WorkspaceProfileEntry& entry,
                            const std::optional<useraccounts::ProfileEditAuthority>& current) {
    using Kind = WorkspaceProfileEntry::Kind;
    using Opened = profileviews::ProfileEntry::Kind;
    switch (entry.kind) {
    case Kind::profile: return std::nullopt;
    case Kind::account: return profileviews::ProfileEntry{Opened::account, std::nullopt, {}};
    case Kind::edit:
    case Kind::chooseAvatar:
    case Kind::droppedAvatar: break;
    }
    // Asked under this session, or not at all.
    if (!entry.authority || !current || surfaceAuthorityOf(*current) != *entry.authority) return std::nullopt;
    if (entry.kind == Kind::edit) return profileviews::ProfileEntry{Opened::edit, *current, {}};
    if (entry.kind == Kind::chooseAvatar) return profileviews::ProfileEntry{Opened::chooseAvatar, *current, {}};
    if (entry.droppedPath.empty()) return std::nullopt;
    // The panel keeps a plain path and the form takes a URL, so /tmp/a.png becomes a file URL
    // again.
    return profileviews::ProfileEntry{Opened::droppedAvatar, *current,
                                      QUrl::fromLocalFile(QString::fromStdString(entry.droppedPath)).toString().toStdString()};
}

} // namespace tessory::app
