#pragma once
// The pasted credential JSON import as the accounts panel drives it: whether
// an import may start, the preview of the pasted rows, saving the ready rows,
// closing the preview, and taking interrupted imports up again.
//
// The accounts panel holds this port, not the controller's whole interface;
// the controller is its only implementation and hands it out by reference,
// valid as long as the controller lives. Main thread only.

#include <optional>
#include <string>
#include <string_view>

namespace tessory::app {

class AccountJSONImporting {
public:
    // Why an import cannot start now; nothing when it can.
    virtual std::optional<std::string> importBlockReason() const = 0;
    // Parses pasted credential JSON into preview rows; false when blocked.
    virtual bool prepareAccountJSON(std::string_view text) = 0;
    // Starts saving the ready rows; returns before any row is processed.
    virtual void confirmAccountImport() = 0;
    // Closes the import preview, or stops a running import.
    virtual void clearImportPreview() = 0;
    // Drops the last attempt's notice and rows (the text they described was
    // edited); keeps a pending login update. Nothing while an import runs.
    virtual void clearImportFeedback() = 0;
    // Stores the recoveries held only in memory, then starts one task over the
    // interrupted imports that can be taken up safely. Does nothing while any
    // account work runs.
    virtual void recoverAccountImports(bool includeCancelled, bool automatic) = 0;

protected:
    // Never destroyed through the port: the controller owns its lifetime.
    ~AccountJSONImporting() = default;
};

} // namespace tessory::app
