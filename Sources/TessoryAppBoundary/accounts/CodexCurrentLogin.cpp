/*
 * Maps the current login to a card's action: the unknown and signed-out states answer alike for
 * every card, and only a signed-in state compares the account identifier.
 */
#include "TessoryAppBoundary/accounts/CodexCurrentLogin.hpp"

namespace tessory::boundary {

CodexAccountCardAction resolveCodexAccountCardAction(std::string_view accountID, const CodexCurrentLogin& current) {
    switch (current.kind()) {
    case CodexCurrentLogin::Kind::unknown: return CodexAccountCardAction::unavailable;
    case CodexCurrentLogin::Kind::signedOut: return CodexAccountCardAction::open;
    case CodexCurrentLogin::Kind::signedIn: break;
    }
    return current.isSignedIn(accountID) ? CodexAccountCardAction::loggedIn : CodexAccountCardAction::switchAccount;
}

} // namespace tessory::boundary
