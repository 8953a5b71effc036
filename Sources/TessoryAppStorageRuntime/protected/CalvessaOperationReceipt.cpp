/*
 * Keeps one receipt per scope as a JSON file and swaps it by compare and replace. The overloads
 * without a path find the Application Support folder and pass it to the overloads that do the
 * work. These open the scope and receipts folders through openFolder and load the file through
 * readStored. A replacement runs in a fixed order: lock, compare, write or remove, read back. The
 * receipt's source is checked both before writing and after reading, so the two sides accept the
 * same form.
 */
#include "TessoryAppStorageRuntime/protected/CalvessaOperationReceipt.hpp"

#include "TessoryPlatform/files/PrivateDirectory.hpp"
#include "TessoryPlatform/files/ApplicationSupportRoot.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"
#include "TessoryPlatform/json/JsonEncoding.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::storage {

namespace {

using Code = platform::PrivateDirectoryError::Case;
using Receipt = CalvessaOperationReceipt;

[[noreturn]] void fail(Code code) { throw platform::PrivateDirectoryError(code); }

// The lookup from raw text walks this list, so a scope missing here would have a folder name but
// could not be found from it.
constexpr std::array<Receipt::Scope, 3> kScopes{Receipt::Scope::dev2, Receipt::Scope::stable,
                                                Receipt::Scope::development};

// For the stable scope this gives <Application Support>/tessory.mac.stable/CalvessaOperation-v1.
std::filesystem::path receiptsFolder(Receipt::Scope scope, const std::filesystem::path& applicationSupport) {
    return applicationSupport / std::string(toRaw(scope)) / std::string(Receipt::kFolderName);
}

// Only the creating branch prepares the folder; the other just works out where it is, so reading
// leaves the disk alone.
std::filesystem::path applicationSupportFolder(bool create) {
    try {
        const auto environment = platform::UserFolderEnvironment::current();
        return create ? platform::prepareApplicationSupportRoot(environment)
                      : platform::applicationSupportRoot(environment);
    } catch (const platform::ApplicationSupportError&) {
        fail(Code::storage);
    }
}

// The receipts folder, opened; nothing when it (or the scope folder) is
// missing and `create` is false.
std::unique_ptr<platform::PrivateDirectory> openFolder(const std::filesystem::path& folder, bool create) {
    const std::filesystem::path scopeFolder = folder.parent_path();
    struct stat status {};
    bool scopeMissing = false;
    // lstat does not follow links, so a dangling link counts as present and is left to
    // PrivateDirectory instead of being taken for a missing folder. Only ENOENT means missing.
    if (::lstat(scopeFolder.c_str(), &status) != 0) {
        if (errno != ENOENT) fail(Code::storage);
        if (!create) return nullptr;
        scopeMissing = true;
    }
    const platform::PrivateDirectory scope(scopeFolder, scopeMissing);
    if (scopeMissing) {
        const platform::PrivateDirectory applicationSupport(scopeFolder.parent_path(), false);
        scope.verifyLocation(scopeFolder);
        // The new scope folder's entry lives in Application Support, so that folder is flushed for
        // the entry to survive a crash.
        applicationSupport.flush();
    }

    if (::fstatat(scope.fd(), std::string(Receipt::kFolderName).c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) fail(Code::storage);
        if (!create) return nullptr;
    }
    auto receipts = std::make_unique<platform::PrivateDirectory>(folder, create);
    if (!receipts->meets(platform::ownerOnlyDirectoryRequirement())) fail(Code::unsafePath);
    receipts->verifyLocation(folder);
    // The same for the receipts folder, whose entry lives in the scope folder. It runs whenever
    // creation is allowed, even if the folder was already there.
    if (create) scope.flush();
    return receipts;
}

// A missing file gives nothing, while a damaged or invalid one throws, so a bad receipt is never
// taken for none. The source is tested here because decode checks only the JSON's shape.
std::optional<Receipt> readStored(const platform::PrivateDirectory& folder) {
    const auto bytes = folder.read(Receipt::kFileName, true, false);
    if (!bytes) return std::nullopt;
    auto receipt = Receipt::decode(*bytes);
    if (!Receipt::isValidSource(receipt.source)) fail(Code::storage);
    return receipt;
}

} // namespace

std::string_view toRaw(CalvessaOperationReceipt::Scope scope) noexcept {
    switch (scope) {
    case Receipt::Scope::dev2: return "tessory.mac.dev2";
    case Receipt::Scope::stable: return "tessory.mac.stable";
    case Receipt::Scope::development: return "tessory.mac";
    }
    // Reached only by a value outside the enumeration, since each enumerator returns above.
    return "tessory.mac.stable";
}

std::optional<CalvessaOperationReceipt::Scope> calvessaOperationScopeFromRaw(std::string_view raw) noexcept {
    for (const auto scope : kScopes) {
        if (toRaw(scope) == raw) return scope;
    }
    return std::nullopt;
}

CalvessaOperationReceipt::CalvessaOperationReceipt(std::string receiptSource)
    : CalvessaOperationReceipt(std::move(receiptSource), platform::Uuid::random()) {}

CalvessaOperationReceipt::CalvessaOperationReceipt(std::string receiptSource, platform::Uuid receiptID)
    : source(std::move(receiptSource)), id(receiptID) {}

// One spelling per digest, so sources can be compared as plain text: 63 digits or a single "A" is
// refused.
bool CalvessaOperationReceipt::isValidSource(std::string_view text) noexcept {
    return text.size() == 64 && std::ranges::all_of(text, [](char character) {
               return (character >= '0' && character <= '9') || (character >= 'a' && character <= 'f');
           });
}

platform::Bytes CalvessaOperationReceipt::encode() const {
    return platform::canonicalJsonBytes(nlohmann::json{{"source", source}, {"id", platform::uuidJson(id)}});
}

CalvessaOperationReceipt CalvessaOperationReceipt::decode(platform::ByteView bytes) {
    const auto document = platform::parseStrictJson(platform::toString(bytes),
                                                    {.maximumBytes = platform::PrivateDirectory::kMaximumFileBytes});
    auto object = platform::JsonValueReader(document).object();
    auto source = object.required("source").readString();
    const auto id = object.required("id").readUuid();
    return CalvessaOperationReceipt(std::move(source), id);
}

std::optional<CalvessaOperationReceipt> CalvessaOperationReceipt::read(Scope scope) {
    return read(scope, applicationSupportFolder(false));
}

void CalvessaOperationReceipt::replace(const std::optional<CalvessaOperationReceipt>& expected,
                                       const std::optional<CalvessaOperationReceipt>& replacement, Scope scope) {
    // Checked before the Application Support folder is created for it.
    if (replacement && !isValidSource(replacement->source)) fail(Code::storage);
    // Creation is allowed only when there is something to store; a removal makes no folders.
    replace(expected, replacement, scope, applicationSupportFolder(replacement.has_value()));
}

std::optional<CalvessaOperationReceipt>
CalvessaOperationReceipt::read(Scope scope, const std::filesystem::path& applicationSupport) {
    const auto folder = openFolder(receiptsFolder(scope, applicationSupport), false);
    if (!folder) return std::nullopt;
    return readStored(*folder);
}

void CalvessaOperationReceipt::replace(const std::optional<CalvessaOperationReceipt>& expected,
                                       const std::optional<CalvessaOperationReceipt>& replacement, Scope scope,
                                       const std::filesystem::path& applicationSupport) {
    // A stored receipt that reads back as invalid would make every later read
    // and replace of the scope fail; refuse it before anything changes.
    if (replacement && !isValidSource(replacement->source)) fail(Code::storage);

    const auto path = receiptsFolder(scope, applicationSupport);
    const auto folder = openFolder(path, replacement.has_value());
    // openFolder returns nothing only when creation is not allowed, so this concerns removals: a
    // missing folder is a storage error even if no receipt was expected.
    if (!folder) fail(Code::storage);
    const platform::LockFile lock = folder->lock();
    // Checked again under the lock, in case the folder was moved between opening and locking.
    folder->verifyLocation(path);

    // Two empty values match, and an empty one never matches a receipt. Otherwise source and id
    // must both agree, so the same source under a new id is a conflict.
    if (readStored(*folder) != expected) fail(Code::conflict);
    if (replacement) {
        folder->write(replacement->encode(), kFileName);
    } else {
        folder->remove(kFileName);
    }
    folder->verifyLocation(path);
    // One comparison confirms both branches: after a write the new receipt must read back, after a
    // removal nothing may.
    if (readStored(*folder) != replacement) fail(Code::storage);
}

} // namespace tessory::storage
