#include "TessoryAppStorageRuntime/diagnostics/DiagnosticExport.hpp"

#include "TessoryAppStorageRuntime/vocabulary/DesktopAclIdentity.hpp"
#include "TessoryPlatform/files/PrivateDirectory.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticStorageError.hpp"
#include "TessoryPlatform/files/AtomicFileWrite.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/files/PosixDirectoryEntries.hpp"
#include "TessoryPlatform/files/PosixFileIdentity.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"
#include "TessoryPlatform/files/PosixRename.hpp"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <unistd.h>

namespace tessory::storage {

namespace {

using WriteCode = DiagnosticExportWriteError::Case;
using StorageCode = DiagnosticStorageError::Case;

[[noreturn]] void fail(StorageCode code) { throw DiagnosticStorageError(code); }

constexpr std::size_t kReadBackChunk = 65'536;
constexpr std::size_t kMaximumNameBytes = 255;

// The destination's name is taken at the exclusive rename; the failure that
// matters to the user is that the name was taken.
class DestinationTaken : public std::exception {};

std::string formatDate(const icu::DateFormat& format, std::uint64_t milliseconds) {
    icu::UnicodeString text;
    format.format(static_cast<UDate>(milliseconds), text);
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

// The private temporary or final file: a regular file of the user with one
// link, nothing for group or others, and the name still leading to it.
std::string privateFile(int descriptor, const platform::PrivateDirectory& directory, std::string_view name) {
    platform::FileIdentity held;
    std::optional<platform::FileIdentity> named;
    try {
        held = platform::identityOfDescriptor(descriptor);
        named = platform::identityOfEntry(directory.fd(), name);
    } catch (const std::exception&) {
        fail(StorageCode::unsafe);
    }
    if (!named || !platform::meetsRequirement(held, platform::privateFileRequirement()) || !held.sameObject(*named)) {
        fail(StorageCode::unsafe);
    }
    try {
        return desktopAclIdentity(descriptor, false, platform::currentUserId());
    } catch (const std::exception&) {
        fail(StorageCode::unsafe);
    }
}

template <class Step>
void ioStep(Step&& step) {
    try {
        step();
    } catch (const platform::FileSystemError&) {
        fail(StorageCode::io);
    }
}

void publishNewFile(const platform::Bytes& bytes, const std::filesystem::path& destination, bool& published) {
    const std::string path = destination.native();
    if (path.empty() || path.front() != '/') fail(StorageCode::unsafe);
    const std::string name = destination.filename().native();
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos || name.size() > kMaximumNameBytes) {
        fail(StorageCode::unsafe);
    }
    const std::filesystem::path folder = destination.parent_path();

    const platform::PrivateDirectory directory(folder, false);
    directory.verifyLocation(folder);
    const std::string folderAcl =
        desktopAclIdentity(directory.fd(), true, platform::currentUserId());

    const std::string temporary = ".tessory-diagnostic-export-" + platform::Uuid::random().uuidString();
    platform::UniqueFd file;
    ioStep([&] { file = platform::createFileExclusiveAt(directory.fd(), temporary, 0600, true); });

    struct Cleanup {
        const platform::PrivateDirectory& directory;
        const std::string& temporary;
        const platform::UniqueFd& file;
        const bool& published;
        ~Cleanup() {
            if (published) return;
            try {
                const auto held = platform::identityOfDescriptor(file.get());
                const auto named = platform::identityOfEntry(directory.fd(), temporary);
                if (named && named->sameObject(held)) platform::unlinkFileAt(directory.fd(), temporary, *named);
            } catch (...) {
                // A temporary file replaced behind our back is not ours to remove.
            }
        }
    } cleanup{directory, temporary, file, published};

    const std::string identity = privateFile(file.get(), directory, temporary);
    platform::faultPoint("diagnosticExport.write");
    ioStep([&] { platform::writeAll(file.get(), bytes); });
    platform::faultPoint("diagnosticExport.flush");
    ioStep([&] { platform::syncDescriptor(file.get(), "flush diagnostics export"); });
    if (privateFile(file.get(), directory, temporary) != identity) fail(StorageCode::io);
    directory.verifyLocation(folder);
    if (desktopAclIdentity(directory.fd(), true, platform::currentUserId()) != folderAcl) {
        fail(StorageCode::unsafe);
    }

    platform::faultPoint("diagnosticExport.rename");
    try {
        platform::renameNoReplace(directory.fd(), temporary, directory.fd(), name);
    } catch (const platform::FileSystemError& error) {
        if (error.errorNumber() == EEXIST) throw DestinationTaken();
        fail(StorageCode::io);
    }
    published = true;

    platform::faultPoint("diagnosticExport.flushDirectory");
    ioStep([&] { platform::syncDescriptor(directory.fd(), "flush export folder"); });
    if (privateFile(file.get(), directory, name) != identity) fail(StorageCode::io);
    directory.verifyLocation(folder);

    platform::FileIdentity before;
    ioStep([&] { before = platform::identityOfDescriptor(file.get()); });
    if (before.size != static_cast<std::int64_t>(bytes.size())) fail(StorageCode::io);
    std::vector<std::uint8_t> buffer(kReadBackChunk);
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        const std::size_t length = std::min(kReadBackChunk, bytes.size() - offset);
        const ssize_t count = ::pread(file.get(), buffer.data(), length, static_cast<off_t>(offset));
        if (count < 0) {
            if (errno == EINTR) continue;
            fail(StorageCode::io);
        }
        if (count == 0) fail(StorageCode::io);
        if (std::memcmp(buffer.data(), bytes.data() + offset, static_cast<std::size_t>(count)) != 0) {
            fail(StorageCode::io);
        }
        offset += static_cast<std::size_t>(count);
    }
    platform::FileIdentity after;
    ioStep([&] { after = platform::identityOfDescriptor(file.get()); });
    if (after.size != before.size || after.modifiedSeconds != before.modifiedSeconds ||
        after.modifiedNanoseconds != before.modifiedNanoseconds || after.changedSeconds != before.changedSeconds ||
        after.changedNanoseconds != before.changedNanoseconds) {
        fail(StorageCode::io);
    }
    if (privateFile(file.get(), directory, name) != identity) fail(StorageCode::io);
}

} // namespace

DiagnosticExportWriteError::DiagnosticExportWriteError(Case code)
    : CaseError(code, "diagnostics export: " + std::string(platform::toRaw(code))) {}

std::string DiagnosticExport::suggestedFilename(platform::WallTime date, const platform::Uuid& identifier) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(date.time_since_epoch()).count();
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm utc{};
    ::gmtime_r(&time, &utc);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec);
    return "Tessory-Diagnostics-" + std::string(stamp) + "-" + identifier.uuidString() + ".zip";
}

std::string DiagnosticExport::coverageRangeSummary(std::optional<std::uint64_t> firstUTC,
                                                   std::optional<std::uint64_t> lastUTC, bool hasGaps,
                                                   std::string_view locale, std::string_view emptyText,
                                                   std::string_view gapsText,
                                                   std::optional<std::string_view> timeZone) {
    std::string text;
    if (!firstUTC || !lastUTC) {
        text = std::string(emptyText);
    } else {
        const icu::Locale icuLocale(std::string(locale).c_str());
        std::unique_ptr<icu::DateFormat> format(
            icu::DateFormat::createDateTimeInstance(icu::DateFormat::kShort, icu::DateFormat::kMedium, icuLocale));
        if (!format) throw std::runtime_error("date format unavailable");
        if (timeZone) {
            format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(
                icu::StringPiece(timeZone->data(), static_cast<int32_t>(timeZone->size())))));
        }
        text = formatDate(*format, *firstUTC) + " \u2013 " + formatDate(*format, *lastUTC);
    }
    if (hasGaps) text += " \u00B7 " + std::string(gapsText);
    return text;
}

void DiagnosticExport::writeNewFile(const std::filesystem::path& destination) const {
    bool published = false;
    try {
        publishNewFile(bytes, destination, published);
    } catch (const DestinationTaken&) {
        throw DiagnosticExportWriteError(WriteCode::destinationExists);
    } catch (...) {
        throw DiagnosticExportWriteError(published ? WriteCode::publicationUnconfirmed : WriteCode::notPublished);
    }
}

} // namespace tessory::storage
