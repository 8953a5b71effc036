#pragma once
// What the status line of an open import says after its number: the first
// rule that holds of the record, from "held only in memory" through the
// states of an import without a recovery record or authorization update, the
// stages of an authorization update, to the stages of a recovery record. The
// texts are the product's Chinese source texts; the views translate them.
//
// Pure; main thread, like the ledger it reads.

#include "AccountController/core/ControllerRecords.hpp"

#include <functional>
#include <map>
#include <set>
#include <string>

namespace tessory::app {

// What the rule reads besides the record, by reference for one call.
struct ImportStatusContext {
    const std::set<platform::Uuid>& nondurableImports;
    const std::set<platform::Uuid>& activeImportIDs;
    const std::map<SeatID, ZudoRerazAccount>& accounts;
    // Whether the record can still be taken up again.
    const std::function<bool(const ZudoRerazPendingImport&)>& canRecoverImport;
};

std::string importStatusText(const ZudoRerazPendingImport& record, const ImportStatusContext& context);

} // namespace tessory::app
