#pragma once
// The dashboard's concealed clipboard write: the text and its markers in one
// QMimeData handed to the clipboard in one step, so nothing clears the user's
// clipboard before a write that may not take. The write counts only when the
// clipboard then shows this text (we own it). GUI thread only.

#include "Dashboard/cards/WorkspaceCardActions.hpp"

#include <QMimeData>

#include <memory>

namespace tessory::app {

std::unique_ptr<QMimeData> concealedClipboardPayload(const WorkspaceConcealedCopy& copy);
bool writeConcealedClipboard(const WorkspaceConcealedCopy& copy);

} // namespace tessory::app
