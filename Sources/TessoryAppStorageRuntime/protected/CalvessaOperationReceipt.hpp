#pragma once
// The receipt of a started plugin operation: recorded before the plugin
// marketplace runs an install or update through the Codex command line and
// removed when it has ended, so a receipt found later means an operation
// whose end was never recorded. At most one per application channel, in
// <Application Support>/<scope>/"CalvessaOperation-v1"/"pending.json".
//
// Guarantees: `replace` compares the stored receipt with the expected one
// under the folder's exclusive, non-blocking lock (held elsewhere:
// platform::PrivateDirectoryError(busy) at once), changes nothing on a mismatch
// (conflict), writes through a private temporary file and an atomic rename,
// and confirms by reading back. A receipt whose source is not 64 lower-case
// hexadecimal digits is refused before anything is written (storage), so a
// bad value can never make the scope unreadable. `read` takes no lock and
// sees the old or the new file.
// Linux stand-in: Application Support is the XDG data folder
// ($XDG_DATA_HOME, default ~/.local/share), created 0700 by the first
// receipt when missing. Calls are synchronous; no state is kept in memory.
// Errors: platform::PrivateDirectoryError (busy, unsafePath, storage, conflict), and the
// JSON reader's error for a damaged "pending.json".

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessory::storage {

struct CalvessaOperationReceipt {
    enum class Scope { dev2, stable, development };

    static constexpr std::string_view kFolderName = "CalvessaOperation-v1";
    static constexpr std::string_view kFileName = "pending.json";

    std::string source;
    platform::Uuid id;

    // A fresh random id.
    explicit CalvessaOperationReceipt(std::string source);
    CalvessaOperationReceipt(std::string source, platform::Uuid id);

    friend bool operator==(const CalvessaOperationReceipt&, const CalvessaOperationReceipt&) = default;

    // The scope's receipt; nothing when there is none (creates nothing).
    static std::optional<CalvessaOperationReceipt> read(Scope scope);
    // Replaces the expected receipt (or none) by the new one (or none, which
    // removes the stored receipt).
    static void replace(const std::optional<CalvessaOperationReceipt>& expected,
                        const std::optional<CalvessaOperationReceipt>& replacement, Scope scope);

    // The same below an explicit Application Support folder.
    static std::optional<CalvessaOperationReceipt> read(Scope scope, const std::filesystem::path& applicationSupport);
    static void replace(const std::optional<CalvessaOperationReceipt>& expected,
                        const std::optional<CalvessaOperationReceipt>& replacement, Scope scope,
                        const std::filesystem::path& applicationSupport);

    // Whether the text is exactly 64 of "0"-"9" and "a"-"f".
    static bool isValidSource(std::string_view source) noexcept;

    // {"id": canonical UUID, "source": text} with sorted keys.
    platform::Bytes encode() const;
    // Throws platform::JsonReadError.
    static CalvessaOperationReceipt decode(platform::ByteView bytes);
};

std::string_view toRaw(CalvessaOperationReceipt::Scope scope) noexcept;
std::optional<CalvessaOperationReceipt::Scope> calvessaOperationScopeFromRaw(std::string_view raw) noexcept;

} // namespace tessory::storage
