#pragma once
// What a diagnostics export returns: the ZIP archive and a few facts about what
// it covers; a suggested file name and a one-line range summary for the save
// panel; and writeNewFile, which places the archive at the location the user
// chose as a new file.
//
// writeNewFile never overwrites: it writes a private temporary file in the
// destination's folder (opened as a secure directory), flushes it, renames it
// into place only when the name is free (renameat2 RENAME_NOREPLACE), then
// flushes the folder and reads the file back. A failure is one of three cases
// that say whether anything reached the destination. It blocks the calling
// thread; the value itself is immutable and may be written again elsewhere.

#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"
#include "TessoryPlatform/text/Uuid.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessory::storage {

enum class DiagnosticExportWriteErrorCase {
    destinationExists, // nothing written there; the temporary file removed
    notPublished, // nothing at the destination; the temporary file removed
    publicationUnconfirmed, // the file is at the destination, its content not confirmed
};

} // namespace tessory::storage

template <>
struct tessory::platform::RawValueTable<tessory::storage::DiagnosticExportWriteErrorCase> {
    static constexpr std::array<std::pair<storage::DiagnosticExportWriteErrorCase, std::string_view>, 3> entries{{
        {storage::DiagnosticExportWriteErrorCase::destinationExists, "destinationExists"},
        {storage::DiagnosticExportWriteErrorCase::notPublished, "notPublished"},
        {storage::DiagnosticExportWriteErrorCase::publicationUnconfirmed, "publicationUnconfirmed"},
    }};
};

namespace tessory::storage {

class DiagnosticExportWriteError : public platform::CaseError<DiagnosticExportWriteErrorCase, std::runtime_error> {
public:
    explicit DiagnosticExportWriteError(Case code);
};

struct DiagnosticExport {
    platform::Bytes bytes;
    std::int64_t eventCount = 0;
    std::optional<std::uint64_t> firstUTC;
    std::optional<std::uint64_t> lastUTC;
    bool hasGaps = false;
    std::int64_t unclosedActivities = 0;

    // "Tessory-Diagnostics-yyyyMMdd-HHmmss-<UUID>.zip", the date in UTC.
    static std::string suggestedFilename(platform::WallTime date, const platform::Uuid& identifier);

    // "<first> – <last>" in the locale's short date and medium time style and
    // the current time zone (or the given IANA zone), emptyText without both
    // bounds; " · " and gapsText appended when hasGaps. Texts are UTF-8.
    static std::string coverageRangeSummary(std::optional<std::uint64_t> firstUTC, std::optional<std::uint64_t> lastUTC,
                                            bool hasGaps, std::string_view locale, std::string_view emptyText,
                                            std::string_view gapsText,
                                            std::optional<std::string_view> timeZone = std::nullopt);

    // Throws DiagnosticExportWriteError.
    void writeNewFile(const std::filesystem::path& destination) const;

    bool operator==(const DiagnosticExport&) const = default;
};

} // namespace tessory::storage
