#pragma once
// The user text of a failed quota or profile read, and the diagnostics
// outcome of a failed import. Pure functions of their arguments; they read no
// controller state. Texts are the stored Chinese ones; the product strings
// translate them for display. Any thread.

#include "CodexAccounts/ledger/ZudoRerazPendingImport.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticVocabulary.hpp"

#include <exception>
#include <optional>
#include <string>

namespace tessory::app {

// The text for a read that failed with `error`: one per read-failure kind, the
// permanent refusal of a saved grant, a sign-in error's own message, and a
// general "try again" for anything else.
std::string readMessage(const std::exception_ptr& error);

// unknown while the import's recovery record is between commit intent and a
// known result, partial once it committed; otherwise cancelled for a
// cancellation and failed for anything else.
storage::DiagnosticOutcome importDiagnosticOutcome(const std::optional<ZudoRerazPendingImport>& pending,
                                                   const std::exception_ptr& error);

} // namespace tessory::app
