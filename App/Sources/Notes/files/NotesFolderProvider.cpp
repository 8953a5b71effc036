/*
 * Serves notes kept as one file each in a single folder, with operations to list, read, save and
 * create them. A public operation locks the provider's mutex, builds a fresh Operation around a
 * session and the opened folder, and lets its exceptions out through mappedOperation. Steps on
 * note files go through event(), which proves the folder again before the work is admitted.
 * readNote() turns bytes and file identity into a note; read, save and create then pass it to
 * projectProtection(), which narrows its editing and deletion rights by the deletion store. Saving
 * relies on its order: store and location checks, comparison with the shown note, guarded write,
 * read-back.
 */
#include "Notes/files/NotesFolderProvider.hpp"

#include "Notes/files/NotesFolderOperation.hpp"
#include "Notes/files/NotesText.hpp"
#include "Notes/provider/NotesProtectionDigest.hpp"
#include "Notes/records/WorkspaceNotesError.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/files/AtomicFileWrite.hpp"
#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/files/PosixDirectoryEntries.hpp"
#include "TessoryPlatform/files/PosixFileCheckError.hpp"
#include "TessoryPlatform/files/PosixFileRead.hpp"
#include "TessoryPlatform/runtime/Task.hpp"
#include "TessoryPlatform/text/Base64.hpp"
#include "TessoryPlatform/text/Text.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace tessory::notes {

namespace {

using Code = WorkspaceNotesError::Case;
using Failure = WorkspaceNotesPIDFailure::Case;

// Adding the largest page of list(), 50, gives 2'147'483'647, the largest signed 32-bit value, so
// the end of a page never exceeds that range.
constexpr std::int64_t kLargestFirstOffset = 2'147'483'597;
constexpr std::size_t kMaximumIdentifierCharacters = 4'096;

[[noreturn]] void failFolderProvider(Code code) { throw WorkspaceNotesError(code); }
[[noreturn]] void malformed() { throw WorkspaceNotesPIDFailure(Failure::malformed); }

// A note file others may write, or that has other names.
bool sharedFile(const platform::FileIdentity& identity) noexcept {
    // 022 is the write bit of group and others: 0644 passes, 0664 does not. With more than one
    // link the same file is reachable under another name, so it is treated as shared too.
    return (identity.permissions() & 022) != 0 || identity.links > 1;
}

// A folder others may write.
bool sharedFolder(const platform::FileIdentity& identity) noexcept { return (identity.permissions() & 022) != 0; }

// Used in both directions, for names found in the folder and for identifiers from callers, so an
// identifier that list() returns is also accepted by fileName(). UTF-8 is checked before the
// characters are counted, and the last check takes the name with its extension, because that is
// the name used on disk. A leading dot is refused.
bool validIdentifier(std::string_view id) {
    if (id.empty() || id.front() == '.' || !platform::isValidUtf8(id)) return false;
    const std::size_t characters = platform::characterCount(id);
    if (characters == 0 || characters > kMaximumIdentifierCharacters) return false;
    return platform::isEntryName(std::string(id) + std::string(NotesFolderProvider::kNoteExtension));
}

// The note's identifier when the entry name is a note file.
std::optional<std::string> identifierOfEntry(std::string_view name) {
    // A name made of the extension alone leaves an empty identifier, which validIdentifier()
    // refuses.
    if (!name.ends_with(NotesFolderProvider::kNoteExtension)) return std::nullopt;
    std::string id(name.substr(0, name.size() - NotesFolderProvider::kNoteExtension.size()));
    if (!validIdentifier(id)) return std::nullopt;
    return id;
}

// Writes eight bytes, highest first, whatever the machine's byte order: 0x0102 becomes six zero
// bytes, then 01 and 02. The fixed width keeps neighbouring values in a stamp from running into
// each other.
void appendBigEndian(platform::Bytes& bytes, std::uint64_t value) {
    for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The file's stamp: everything a rewrite, a replacement or a touch changes.
std::string stampOf(const platform::FileIdentity& identity) {
    platform::Bytes bytes;
    // Stamps are compared as whole strings in checked(), so the order of these seven values is
    // part of the format. The change time catches a rewrite that kept the size and put the
    // modification time back.
    for (std::uint64_t value :
         {identity.device, identity.inode, static_cast<std::uint64_t>(identity.size),
          static_cast<std::uint64_t>(identity.modifiedSeconds), static_cast<std::uint64_t>(identity.modifiedNanoseconds),
          static_cast<std::uint64_t>(identity.changedSeconds), static_cast<std::uint64_t>(identity.changedNanoseconds)}) {
        appendBigEndian(bytes, value);
    }
    return platform::base64Encode(bytes);
}

platform::WallTime modifiedTime(const platform::FileIdentity& identity) {
    return platform::WallTime(std::chrono::seconds(identity.modifiedSeconds) +
                              std::chrono::nanoseconds(identity.modifiedNanoseconds));
}

// The failures that end a listing: the session's own, and the controller's.
bool fatalForListing(const std::exception_ptr& error) {
    // Rethrows the stored exception to sort it by type. A malformed note gives false, so it costs
    // the listing one row; a lost folder, a passed deadline, a cancellation or a
    // WorkspaceNotesError would hit the following rows as well and gives true.
    try {
        std::rethrow_exception(error);
    } catch (const WorkspaceNotesPIDFailure& failure) {
        return failure.errorCase() == Failure::targetGone || failure.errorCase() == Failure::deadline;
    } catch (const WorkspaceNotesError&) {
        return true;
    } catch (const platform::CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The lock covers the whole body, file work included. std::mutex is not recursive, so a body must
// not call another public operation of the same provider. What the body throws reaches the caller
// only as mapped() returns it.
template <typename F>
auto mappedOperation(std::mutex& mutex, F&& body) -> decltype(body()) {
    std::lock_guard lock(mutex);
    try {
        return body();
    } catch (...) {
        throw mapped(std::current_exception());
    }
}

std::unique_ptr<platform::PrivateDirectory> openNotesFolder(const std::filesystem::path& folder) {
    try {
        // The folder is created only when the first open finds none. The second open supplies the
        // descriptor the operation keeps, and it can still find nothing if the folder was removed
        // in between.
        if (!platform::PrivateDirectory::openIfPresent(folder)) platform::createPrivateDirectories(folder);
        auto directory = platform::PrivateDirectory::openIfPresent(folder);
        if (!directory) failFolderProvider(Code::notRunning);
        return directory;
    } catch (const WorkspaceNotesError&) {
        // Keeps the notRunning thrown inside this try block as it is, apart from the translation
        // of file system errors below.
        throw;
    } catch (const platform::FileSystemError& error) {
        if (error.errorNumber() == EACCES || error.errorNumber() == EPERM) failFolderProvider(Code::permissionDenied);
        failFolderProvider(Code::notRunning);
    } catch (const platform::PrivateDirectoryError& error) {
        if (error.errorCase() == platform::PrivateDirectoryError::Case::storage) failFolderProvider(Code::notRunning);
        failFolderProvider(Code::unavailable);
    }
}

} // namespace

NotesFolderProvider::NotesFolderProvider(Configuration configuration) : configuration_(std::move(configuration)) {
    // The checks read the member because the parameter has already been moved from. The path must
    // be absolute since it is opened again at every event and is part of the folder and account
    // identifiers; a relative one would depend on the working directory.
    if (!configuration_.clock || !configuration_.folder.is_absolute()) {
        throw std::invalid_argument("a notes folder needs an absolute path and a clock");
    }
}

NotesFolderProvider::~NotesFolderProvider() = default;

std::filesystem::path NotesFolderProvider::defaultFolder(const std::filesystem::path& channelSupportFolder) {
    return channelSupportFolder / kFolderName;
}

storage::NotesDeletionPlatform NotesFolderProvider::ownFolderPlatform() { return {std::string(kFormatVersion), 15}; }

// Records this folder in the deletion store as one whose notes may be deleted. The account and
// folder digests must be built exactly as for a Scope, because projectProtection() looks the
// record up by them. A folder others may write is not recorded.
void NotesFolderProvider::qualifyOwnFolder(const Operation& operation) {
    auto* store = configuration_.deletionStore.get();
    if (!configuration_.qualifiesOwnFolder || ownFolderQualified_ || !store || !configuration_.deletionPlatform) return;
    if (sharedFolder(operation.folderIdentity)) return;
    const std::string account = deletionDigest(kAccountDomain, operation.accountID());
    const std::string folder = deletionDigest(kFolderDomain, operation.folderID());
    try {
        // An existing record is not written again. The flag below is set only after the store has
        // answered without throwing, so after a failure the next read, save or create tries once
        // more.
        if (!store->qualified(account, folder, *configuration_.deletionPlatform)) {
            store->qualify(account, folder, *configuration_.deletionPlatform,
                           deletionDigest(kTargetDomain, kQualificationTarget), folder);
        }
        ownFolderQualified_ = true;
    } catch (...) {
        // The store could not record it: the notes stay editable and are not deleted.
    }
}

// ---- the operation's steps ----

NotesFolderProvider::Operation::Operation(const Configuration& configuration, std::stop_token stop,
                                          std::optional<std::int64_t> eventLimit)
    : configuration(configuration), session(*configuration.clock, std::move(stop), eventLimit) {
    // Checked before the folder is opened, so an operation that is already cancelled does not
    // create a folder.
    session.checkCancellation();
    directory = openNotesFolder(configuration.folder);
    // Taken from the open descriptor and not from the path, so it describes the folder actually
    // held. The sharing checks in readNote() and location() use this value for the whole
    // operation.
    folderIdentity = platform::identityOfDescriptor(directory->fd());
    if (!session.beforeDeadline()) throw WorkspaceNotesPIDFailure(Failure::deadline);
}

// Any exception from the check counts as "not the same folder"; callers choose the error to
// report.
bool NotesFolderProvider::Operation::sameFolder() const {
    try {
        directory->verifyLocation(configuration.folder);
        return true;
    } catch (...) {
        return false;
    }
}

void NotesFolderProvider::Operation::event() {
    // The order matters. A folder that is gone gives notRunning, while another folder at the same
    // path gives targetGone. admit() comes last, so a step that fails these checks is not admitted
    // to the session.
    session.checkCancellation();
    if (!platform::PrivateDirectory::openIfPresent(configuration.folder)) failFolderProvider(Code::notRunning);
    if (!sameFolder()) throw WorkspaceNotesPIDFailure(Failure::targetGone);
    session.admit();
}

// Identifiers come from the path, so a folder moved elsewhere gets different digests. The prefix
// keeps the folder and account of one path apart: /a/b gives "folder:/a/b" and "account:/a/b".
std::string NotesFolderProvider::Operation::folderID() const { return "folder:" + configuration.folder.string(); }
std::string NotesFolderProvider::Operation::recentlyDeletedID() const {
    return "folder:" + (configuration.folder / kRecentlyDeletedName).string();
}
std::string NotesFolderProvider::Operation::accountID() const { return "account:" + configuration.folder.string(); }

std::string NotesFolderProvider::Operation::fileName(std::string_view id) {
    // Refuses the identifier before it becomes part of a path. readNote() and location() call this
    // ahead of event(), so a bad identifier uses no event.
    if (!validIdentifier(id)) failFolderProvider(Code::unavailable);
    return std::string(id) + std::string(kNoteExtension);
}

NotesFolderProvider::Operation::NoteFile NotesFolderProvider::Operation::readNote(std::string_view id) {
    const std::string name = fileName(id);
    event();
    // The entry is examined before it is opened, so a missing, irregular, unreadable or too large
    // file is settled without reading it.
    const auto entry = platform::identityOfEntry(fd(), name);
    if (!entry) throw NoteMissing{};
    if (!entry->isRegularFile()) malformed();

    NoteFile file;
    WorkspaceNote& note = file.note;
    note.id = std::string(id);
    note.modifiedAt = modifiedTime(*entry);
    note.mutationProtection = WorkspaceNoteMutationProtection::none;
    note.deletable = true;
    // projectProtection() compares this with the digest of the verified default folder, so both
    // must use the same domain and folder identifier.
    note.currentFolderDigest = deletionDigest(kFolderDomain, folderID());
    // Others may write it, or its owner made it read-only: it is not rewritten here.
    const bool shared = sharedFile(*entry) || sharedFolder(folderIdentity) || (entry->permissions() & S_IWUSR) == 0;

    // Missing read permission for the owner is tested first, so a file that is both unreadable and
    // too large is reported as locked.
    if ((entry->permissions() & S_IRUSR) == 0) {
        note.contentState = WorkspaceNoteContentState::locked;
    } else if (static_cast<std::uint64_t>(entry->size) > kMaximumNoteFileBytes) {
        note.contentState = WorkspaceNoteContentState::oversized;
    }
    // The content was not read, so the stamp can only come from the directory entry, and the note
    // is returned without title or text.
    if (note.contentState != WorkspaceNoteContentState::complete) {
        file.identity = *entry;
        note.modifiedStamp = stampOf(*entry);
        note.editable = false;
        return file;
    }

    platform::BoundedReadOptions options;
    options.maximumBytes = kMaximumNoteFileBytes;
    // Files that others may write or that have several names are still read; the flag computed
    // above only keeps them from being edited.
    options.forbiddenPermissions = 0;
    options.requireSingleLink = false;
    std::optional<platform::FileContents> contents;
    try {
        contents = platform::readRegularFileAt(fd(), name, options);
    } catch (const platform::FileCheckError& error) {
        // The size was within the limit a moment ago, but the file can grow before it is read.
        // That is reported as oversized, as above, and not as malformed.
        if (error.errorCase() == platform::FileCheckError::Case::sizeOutOfRange) {
            note.contentState = WorkspaceNoteContentState::oversized;
            file.identity = *entry;
            note.modifiedStamp = stampOf(*entry);
            return file;
        }
        malformed();
    }
    // The file disappeared between the look at its entry and the read, which counts as a missing
    // note.
    if (!contents) throw NoteMissing{};
    const std::string_view raw(reinterpret_cast<const char*>(contents->bytes.data()), contents->bytes.size());
    if (!platform::isValidUtf8(raw)) malformed();

    // The identity of the file actually read replaces that of the entry. If the file was replaced
    // in between, time and stamp still belong to the bytes returned, and checked() depends on
    // that.
    file.identity = contents->identity;
    note.modifiedAt = modifiedTime(contents->identity);
    note.modifiedStamp = stampOf(contents->identity);
    std::string text = normalizedLineBreaks(raw);
    // Set before the length check, so a note whose text is too long still shows its title in a
    // listing.
    note.title = noteTitle(text);
    std::string html = encodedHTMLUnbounded(text);
    // Both forms have to fit, as a text within the limit may pass it once encoded as HTML. Text
    // and HTML are then moved into the note together or both left out.
    if (platform::characterCount(text) > kNoteCharacterLimit || platform::characterCount(html) > kNoteCharacterLimit) {
        note.contentState = WorkspaceNoteContentState::oversized;
    } else {
        note.plaintext = std::move(text);
        note.html = std::move(html);
    }
    note.editable = !shared && note.contentState == WorkspaceNoteContentState::complete;
    return file;
}

NotesFolderProvider::Operation::NoteFile NotesFolderProvider::Operation::checked(const WorkspaceNote& shown) {
    // Tested before the read, so a note that was never editable is refused without using an event.
    if (!shown.editable || shown.contentState != WorkspaceNoteContentState::complete) failFolderProvider(Code::unsupportedContent);
    NoteFile current;
    try {
        current = readNote(shown.id);
    } catch (const NoteMissing&) {
        failFolderProvider(Code::changedElsewhere);
    }
    // The stamp is compared as well as the HTML, so a file rewritten with identical text, or
    // merely touched, also counts as changed. A file that became shared since it was shown fails
    // through editable.
    if (!current.note.editable || current.note.html != shown.html || current.note.modifiedStamp != shown.modifiedStamp) {
        failFolderProvider(Code::changedElsewhere);
    }
    return current;
}

NotesDeletionLocation NotesFolderProvider::Operation::location(std::string_view id) {
    const std::string name = fileName(id);
    event();
    NotesDeletionLocation location;
    // Both account fields get the same value here, so the account comparisons made by callers hold
    // and the folder and its sharing decide the outcome.
    location.accountID = accountID();
    location.applicationAccountID = accountID();
    location.defaultID = folderID();
    // The notes folder is tried first: a name present both here and among the deleted notes is
    // reported as lying here.
    if (platform::identityOfEntry(fd(), name)) {
        location.folderID = folderID();
        location.shared = sharedFolder(folderIdentity);
        return location;
    }
    const auto deleted = platform::openDirectoryAt(fd(), kRecentlyDeletedName);
    // A note found in neither place has no location to report, so this throws instead of returning
    // a half-filled value.
    if (!deleted || !platform::identityOfEntry(deleted->get(), name)) malformed();
    location.folderID = recentlyDeletedID();
    location.inRecentlyDeleted = true;
    // The folder of deleted notes has permissions of its own, so its identity is read from its own
    // descriptor.
    location.shared = sharedFolder(platform::identityOfDescriptor(deleted->get()));
    return location;
}

storage::NotesDeletionBlocking& NotesFolderProvider::Operation::requireUnblocked(std::string_view id) {
    auto* store = configuration.deletionStore.get();
    if (!store) failFolderProvider(Code::deletionStorageUnavailable);
    std::optional<storage::NotesDeletionState> state;
    try {
        state = store->state(deletionDigest(kTargetDomain, id));
    } catch (const WorkspaceNotesError&) {
        throw;
    } catch (...) {
        failFolderProvider(Code::deletionStorageUnavailable);
    }
    // Any recorded state blocks, pending and retained alike. Only an empty answer lets the caller
    // go on.
    if (state) failFolderProvider(Code::deletionBlocked);
    return *store;
}

// Without a store the note comes back unchanged. A recorded deletion makes it read-only; otherwise
// its location must be verified. That comes from the given scope, or from location(), at the cost
// of one event, if discoverScope is set. With neither, the note is read-only as
// unverifiedLocation. After that, an unqualified folder takes away only deletion.
WorkspaceNote NotesFolderProvider::Operation::projectProtection(WorkspaceNote note, const std::optional<Scope>& given,
                                                               bool discoverScope) {
    auto* store = configuration.deletionStore.get();
    if (!store) return note;
    const auto readOnly = [&note](WorkspaceNoteMutationProtection protection) {
        note.editable = false;
        note.deletable = false;
        note.mutationProtection = protection;
    };
    try {
        const auto state = store->state(deletionDigest(kTargetDomain, note.id));
        if (state) {
            readOnly(*state == storage::NotesDeletionState::pending ? WorkspaceNoteMutationProtection::pendingDeletion
                                                                    : WorkspaceNoteMutationProtection::retainedDeletion);
        } else {
            std::optional<Scope> scope = given;
            bool unverified = false;
            if (scope) {
                unverified = !scope->activeDefault;
            } else if (!discoverScope) {
                unverified = true;
            } else {
                const NotesDeletionLocation where = location(note.id);
                unverified = where.folderID != where.defaultID || where.accountID != where.applicationAccountID ||
                             where.shared;
                if (!unverified) {
                    scope = Scope{deletionDigest(kAccountDomain, where.accountID),
                                  deletionDigest(kFolderDomain, where.defaultID), true};
                }
            }
            // Even a verified scope counts only if the note was read from that very folder; a note
            // without a folder digest is treated as unverified.
            if (!unverified && scope &&
                (!note.currentFolderDigest || *note.currentFolderDigest != scope->defaultDigest)) {
                unverified = true;
            }
            if (unverified) {
                readOnly(WorkspaceNoteMutationProtection::unverifiedLocation);
            } else if (!configuration.deletionPlatform ||
                       !store->qualified(scope->accountDigest, scope->defaultDigest, *configuration.deletionPlatform)) {
                // Only deletion is withdrawn; editable keeps the value readNote() gave it.
                note.deletable = false;
                note.mutationProtection = WorkspaceNoteMutationProtection::deletionUnqualified;
            } else {
                // Deletion follows editing, so a file that others may write, or whose content is
                // incomplete, is not offered for deletion either.
                note.deletable = note.editable;
            }
        }
    } catch (const platform::CancellationError&) {
        // Cancellation, session failures and the provider's own errors are not store failures.
        // They pass through here, so the last handler does not turn them into a read-only note.
        throw;
    } catch (const WorkspaceNotesPIDFailure&) {
        throw;
    } catch (const WorkspaceNotesError&) {
        throw;
    } catch (...) {
        // The store failed: read-only while the session still holds.
        if (!session.beforeDeadline() || !sameFolder()) throw;
        readOnly(WorkspaceNoteMutationProtection::unavailableStorage);
        return note;
    }
    // The store calls above take time, so the session and the folder are proved once more before
    // the note is handed out.
    session.checkCancellation();
    if (!session.beforeDeadline() || !sameFolder()) throw WorkspaceNotesPIDFailure(Failure::targetGone);
    return note;
}

// ---- public operations ----

WorkspaceNotesPage NotesFolderProvider::list(std::int64_t offset, std::int64_t limit, std::stop_token stop) {
    return mappedOperation(mutex_, [&] {
        // Refused before the Operation is built, so a bad offset neither opens nor creates the
        // folder.
        if (offset < 0 || offset > kLargestFirstOffset) failFolderProvider(Code::unavailable);
        Operation operation(configuration_, std::move(stop), std::nullopt);

        // The count: the folder's note files, newest first.
        operation.event();
        struct Entry {
            std::string id;
            platform::FileIdentity identity;
        };
        std::vector<Entry> entries;
        std::vector<std::string> names;
        try {
            names = platform::listDirectoryNames(operation.fd(), kMaximumFolderEntries);
        } catch (const platform::FileCheckError&) {
            failFolderProvider(Code::unavailable);
        }
        for (const auto& name : names) {
            auto id = identifierOfEntry(name);
            if (!id) continue;
            const auto identity = platform::identityOfEntry(operation.fd(), name);
            // An entry that vanished since the names were read, or is not a regular file, is left
            // out of the total as well.
            if (!identity || !identity->isRegularFile()) continue;
            entries.push_back({std::move(*id), *identity});
        }
        // Equal times are ordered by identifier, which makes the order independent of how the
        // directory returns its names. The folder is read again on each call, so an offset counts
        // positions in the order of that moment.
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& left, const Entry& right) {
            const auto leftTime = modifiedTime(left.identity);
            const auto rightTime = modifiedTime(right.identity);
            if (leftTime != rightTime) return leftTime > rightTime;
            return left.id < right.id;
        });
        const auto total = static_cast<std::int64_t>(entries.size());
        const std::int64_t pageSize = std::clamp<std::int64_t>(limit, 1, 50);
        // With offset 40, limit 20 and 45 notes the end is 45. With offset 60 the inner minimum is
        // 45 and the outer maximum keeps 60, so nextOffset never moves backwards. A limit of 0
        // becomes 1, one of 200 becomes 50.
        const std::int64_t end = std::max(offset, std::min(offset + pageSize, total));

        WorkspaceNotesPage page;
        page.nextOffset = end;
        if (offset >= total) return page;
        auto* store = configuration_.deletionStore.get();
        for (std::int64_t position = offset; position < end; ++position) {
            const Entry& entry = entries[static_cast<std::size_t>(position)];
            try {
                // Each row uses an event of its own on top of the one for the count, so a full
                // page of 50 takes 51.
                const auto file = operation.readNote(entry.id);
                WorkspaceNoteSummary row{entry.id, file.note.title, file.note.modifiedAt,
                                         file.note.contentState == WorkspaceNoteContentState::locked
                                             ? WorkspaceNoteSummaryState::locked
                                             : WorkspaceNoteSummaryState::available};
                if (store) {
                    try {
                        // A recorded deletion replaces the state set above, even locked. A failing
                        // store marks only this row and does not end the listing.
                        const auto state = store->state(deletionDigest(kTargetDomain, entry.id));
                        if (state) {
                            row.state = *state == storage::NotesDeletionState::pending
                                            ? WorkspaceNoteSummaryState::pendingDeletion
                                            : WorkspaceNoteSummaryState::retainedDeletion;
                        }
                    } catch (...) {
                        row.state = WorkspaceNoteSummaryState::protectionUnavailable;
                    }
                }
                page.rows.push_back(std::move(row));
            } catch (const Operation::NoteMissing&) {
                // A note that has gone since the count gets no row, yet its position is used up: a
                // page can hold fewer rows than nextOffset advances.
                ++page.unreadableCount;
            } catch (...) {
                if (fatalForListing(std::current_exception())) throw;
                // The note exists but could not be read, so it is counted and also shown, with its
                // identifier alone.
                ++page.unreadableCount;
                page.rows.push_back({entry.id, {}, std::nullopt, WorkspaceNoteSummaryState::unavailable});
            }
        }
        page.hasMore = end < total;
        return page;
    });
}

WorkspaceNote NotesFolderProvider::read(const std::string& id, std::stop_token stop) {
    return mappedOperation(mutex_, [&] {
        Operation operation(configuration_, std::move(stop), std::nullopt);
        // Runs before the projection, so that a folder qualified just now already lets this read
        // return a deletable note.
        qualifyOwnFolder(operation);
        Operation::NoteFile file;
        try {
            file = operation.readNote(id);
        } catch (const Operation::NoteMissing&) {
            // NoteMissing is internal to the operation, so it is turned into a public error here.
            failFolderProvider(Code::changedElsewhere);
        }
        return operation.projectProtection(std::move(file.note), std::nullopt, true);
    });
}

WorkspaceNote NotesFolderProvider::save(const WorkspaceNote& shown, const std::string& text, std::stop_token stop) {
    return mappedOperation(mutex_, [&] {
        // The same test as in checked(), made early so that a refused save does not open the
        // folder.
        if (!shown.editable || shown.contentState != WorkspaceNoteContentState::complete) failFolderProvider(Code::unsupportedContent);
        const std::string written = normalizedLineBreaks(text);
        // Called for its refusal only, the result is dropped: a text it rejects ends the operation
        // before the folder is touched.
        encodedHTML(written);
        Operation operation(configuration_, std::move(stop), std::nullopt);
        qualifyOwnFolder(operation);

        std::optional<Scope> scope;
        if (configuration_.deletionStore) {
            // The store is asked before the file is located, so a note with a recorded deletion is
            // never written.
            operation.requireUnblocked(shown.id);
            const NotesDeletionLocation where = operation.location(shown.id);
            if (where.shared) failFolderProvider(Code::changedElsewhere);
            if (where.folderID != where.defaultID || where.accountID != where.applicationAccountID) {
                failFolderProvider(Code::deletionLocationUnverified);
            }
            // Built before the write and reused for the projection afterwards, so the saved note
            // needs no second location() call.
            scope = Scope{deletionDigest(kAccountDomain, where.accountID), deletionDigest(kFolderDomain, where.defaultID),
                          true};
        }
        const auto current = operation.checked(shown);

        // The one changing event. The rename is refused when the file is no
        // longer the one just checked: then nothing was written.
        operation.event();
        platform::DurableWriteSteps steps;
        // Only the owner's permissions are carried over: a file with 0644 is written with mode
        // 0600.
        steps.mode = current.identity.permissions() & 0700;
        const std::string name = Operation::fileName(shown.id);
        const int directory = operation.fd();
        // Runs between writing the new content and renaming it over the note. Throwing here leaves
        // the existing file in place, which catches a change made since checked(). The captured
        // references stay valid because the write happens within this scope.
        steps.beforeRename = [&](int, const std::string&) {
            const auto now = platform::identityOfEntry(directory, name);
            if (!now || !(*now == current.identity)) failFolderProvider(Code::changedElsewhere);
        };
        try {
            platform::writeFileDurablyAt(directory, name, platform::asBytes(written),
                                         platform::FolderFlush::reportFailure, steps);
        } catch (const WorkspaceNotesError& error) {
            // changedElsewhere comes from the hook above and means that nothing was replaced.
            // After any other failure, such as one in flushing the folder, the rename may already
            // have happened, so the result is reported as unknown.
            if (error.errorCase() == Code::changedElsewhere) throw;
            failFolderProvider(Code::unknownWriteResult);
        } catch (...) {
            failFolderProvider(Code::unknownWriteResult);
        }
        platform::faultPoint("notesFolder.save.written");
        try {
            // The file has been replaced by now, so any failure from here, even a cancellation or
            // a passed deadline, must not look like a save that did not happen. The text is read
            // back and compared before success is reported.
            auto updated = operation.readNote(shown.id);
            if (updated.note.contentState != WorkspaceNoteContentState::complete ||
                !confirmsWrittenText(updated.note.plaintext, written)) {
                failFolderProvider(Code::unknownWriteResult);
            }
            return operation.projectProtection(std::move(updated.note), scope, false);
        } catch (...) {
            failFolderProvider(Code::unknownWriteResult);
        }
    });
}

WorkspaceNote NotesFolderProvider::create(const std::string& text, std::stop_token stop) {
    return mappedOperation(mutex_, [&] {
        const std::string written = normalizedLineBreaks(text);
        encodedHTML(written);
        Operation operation(configuration_, std::move(stop), std::nullopt);
        qualifyOwnFolder(operation);

        // The default folder must not be one others can write.
        operation.event();
        // Reads the permissions again from the descriptor instead of using the identity from
        // opening, so a change made since then is noticed.
        if (sharedFolder(platform::identityOfDescriptor(operation.fd()))) failFolderProvider(Code::unsupportedContent);
        // The new note is placed in this folder, so the scope is known without asking location().
        const Scope scope{deletionDigest(kAccountDomain, operation.accountID()),
                          deletionDigest(kFolderDomain, operation.folderID()), true};

        const std::string id = platform::Uuid::random().uuidString();
        const std::string name = Operation::fileName(id);
        operation.event();
        platform::DurableWriteSteps steps;
        // If the random name is already taken, the existing file must not be overwritten.
        steps.placement = platform::DurableWriteSteps::Placement::neverReplace;
        // Write, read-back and projection share one handler: once writing has begun the note may
        // exist, so every failure is reported as unknownWriteResult.
        try {
            platform::writeFileDurablyAt(operation.fd(), name, platform::asBytes(written),
                                         platform::FolderFlush::reportFailure, steps);
            platform::faultPoint("notesFolder.create.written");
            auto created = operation.readNote(id);
            if (created.note.contentState != WorkspaceNoteContentState::complete ||
                !confirmsWrittenText(created.note.plaintext, written)) {
                failFolderProvider(Code::unknownWriteResult);
            }
            return operation.projectProtection(std::move(created.note), scope, false);
        } catch (...) {
            failFolderProvider(Code::unknownWriteResult);
        }
    });
}

} // namespace tessory::notes
