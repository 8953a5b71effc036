/*
 * Walks a path down from a start directory, holding a descriptor for each component, and returns
 * the whole chain. Both entry points check the path's form, split it and hand a start descriptor
 * they own to one shared walk. Each step opens or creates the component, compares it with its name
 * in the parent, applies the owner and permission rules, and records a binding. Those bindings are
 * what a later revalidation compares against. A refusal or failure part way closes the descriptors
 * opened so far, but directories already created stay.
 */
#include "TessoryPlatform/files/PosixDirectoryWalk.hpp"

#include "TessoryPlatform/files/AtomicFileWrite.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/files/PosixFileCheckError.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::platform {

namespace {

using Reason = FileCheckError::Case;

constexpr int kPosixDirectoryWalkDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool isMissing(int errorNumber) { return errorNumber == ENOENT; }

} // namespace

// With O_DIRECTORY|O_NOFOLLOW a link fails with ENOTDIR or ELOOP depending on
// its target; tell the two refusals apart by looking at the entry itself.
FileCheckError::Case refusalForNonDirectory(int parent, std::string_view name) {
    // An entry that has vanished since the failed open is reported as notDirectory.
    const auto named = identityOfEntry(parent, name);
    return named && named->isSymbolicLink() ? Reason::symbolicLink : Reason::notDirectory;
}

namespace {} // namespace

std::vector<std::string> pathComponents(std::string_view path) {
    std::vector<std::string> components;
    std::size_t position = 0;
    while (position < path.size()) {
        const std::size_t slash = path.find('/', position);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        // Empty pieces are skipped, so "/a//b/" gives "a" and "b", and "/" gives an empty list.
        if (end > position) {
            const std::string_view piece = path.substr(position, end - position);
            requireEntryName(piece);
            components.emplace_back(piece);
        }
        position = end + 1;
    }
    return components;
}

// The only code that builds a DirectoryChain, through friendship, so a chain that reaches a caller
// has at least one binding.
class DirectoryWalker {
public:
    static std::optional<DirectoryChain> walk(UniqueFd start, const std::vector<std::string>& components,
                                              const DirectoryWalkOptions& options) {
        // A path with no components, such as "/", is refused: the chain's accessors read the last
        // binding and need one to exist.
        if (components.empty() || components.size() > options.maximumComponents) {
            throw FileCheckError(Reason::invalidPath);
        }
        DirectoryChain chain;
        chain.descriptors_.push_back(std::move(start));
        for (std::size_t index = 0; index < components.size(); ++index) {
            const bool leaf = index + 1 == components.size();
            // For "a/b/c", leafOnly lets only "c" be created; a missing "a" or "b" still ends the
            // walk with nothing.
            const bool mayCreate = options.creation == DirectoryWalkOptions::Creation::allMissing ||
                (leaf && options.creation == DirectoryWalkOptions::Creation::leafOnly);
            const int parent = chain.descriptors_.back().get();
            const std::string& name = components[index];

            bool created = false;
            UniqueFd directory(::openat(parent, name.c_str(), kPosixDirectoryWalkDirectoryFlags));
            if (!directory && isMissing(errno)) {
                if (!mayCreate) return std::nullopt;
                faultPoint("directoryWalk.create");
                if (::mkdirat(parent, name.c_str(), options.creationMode) == 0) {
                    created = true;
                    // The new name is flushed in its parent before the walk goes deeper, so
                    // whatever is made durable below does not hang from a name that a power loss
                    // could drop.
                    syncDescriptor(parent, "flush parent directory");
                } else if (errno != EEXIST) {
                    throw FileSystemError("create directory component", errno);
                }
                // Reached after EEXIST too: another process made the entry first, `created` stays
                // false and its mode is left alone, but the checks below still apply to it.
                directory.reset(::openat(parent, name.c_str(), kPosixDirectoryWalkDirectoryFlags));
            }
            if (!directory) {
                const int error = errno;
                if (error == ELOOP || error == ENOTDIR) throw FileCheckError(refusalForNonDirectory(parent, name));
                // Missing at the first open was handled above, so this comes from the second open:
                // the entry was removed after it was made or found.
                if (isMissing(error)) throw FileCheckError(Reason::changed);
                throw FileSystemError("open directory component", error);
            }
            if (created) {
                // The umask may have narrowed the mode; a new directory gets exactly the mode asked.
                faultPoint("directoryWalk.setMode");
                if (::fchmod(directory.get(), options.creationMode) != 0) {
                    throw FileSystemError("set directory mode", errno);
                }
            }

            // Read after fchmod, because revalidate() compares against this mode; an earlier
            // reading could hold the one narrowed by the umask.
            const FileIdentity opened = identityOfDescriptor(directory.get());
            const auto named = identityOfEntry(parent, name);
            if (!named || !named->sameObjectOwnerAndMode(opened)) throw FileCheckError(Reason::changed);
            FileRequirement requirement;
            requirement.kind = FileKind::directory;
            // Ancestors are held to their owner rule with no forbidden permission bits; the leaf
            // has its own owner rule and forbidden bits.
            requirement.owner = leaf ? options.leafOwner : options.ancestorOwner;
            requirement.forbiddenPermissions = leaf ? options.leafForbiddenPermissions : 0u;
            requirement.groupWrite = options.leafGroupWrite;
            requireFile(opened, requirement);

            // The binding stores plain descriptor numbers, while descriptors_ owns them. It must
            // be pushed before the move below, which empties `directory`. Moving the owners, also
            // when the vector grows, keeps the numbers valid.
            chain.bindings_.push_back(DirectoryBinding{parent, name, directory.get(), opened});
            chain.descriptors_.push_back(std::move(directory));
        }
        return chain;
    }
};

// Checks both the held descriptor and the name in its parent: the first shows a changed owner or
// mode, the second a replaced or renamed directory. Size and times are not compared, so adding
// files inside does not count as a change.
void DirectoryChain::revalidate() const {
    for (const auto& binding : bindings_) {
        const FileIdentity current = identityOfDescriptor(binding.descriptor);
        const auto named = identityOfEntry(binding.parent, binding.name);
        if (!named || !current.isDirectory() || !current.sameObjectOwnerAndMode(binding.identity) ||
            !named->sameObjectOwnerAndMode(binding.identity)) {
            throw FileCheckError(Reason::changed);
        }
    }
}

UniqueFd DirectoryChain::takeDescriptor() && {
    UniqueFd leaf = std::move(descriptors_.back());
    // Closes the start and the ancestors. The bindings must go too, since their numbers may soon
    // be reused for other files. After this, descriptor() and identity() must not be called on the
    // chain.
    descriptors_.clear();
    bindings_.clear();
    return leaf;
}

UniqueFd openRootDirectory() {
    UniqueFd root(::open("/", kPosixDirectoryWalkDirectoryFlags));
    if (!root) throw FileSystemError("open root directory", errno);
    return root;
}

std::optional<DirectoryChain> openDirectoryChain(std::string_view absolutePath, const DirectoryWalkOptions& options) {
    if (absolutePath.empty() || absolutePath.front() != '/') throw FileCheckError(Reason::invalidPath);
    // Names are checked before any directory is opened, so a bad component late in the path
    // creates nothing.
    const auto components = pathComponents(absolutePath);
    return DirectoryWalker::walk(openRootDirectory(), components, options);
}

std::optional<DirectoryChain> openDirectoryChainAt(int startDirectory, std::string_view relativePath,
                                                   const DirectoryWalkOptions& options) {
    if (relativePath.empty() || relativePath.front() == '/') throw FileCheckError(Reason::invalidPath);
    const auto components = pathComponents(relativePath);
    // The walk owns and closes its start, so it gets a duplicate; the caller's descriptor stays
    // open whatever the outcome.
    UniqueFd start(::fcntl(startDirectory, F_DUPFD_CLOEXEC, 0));
    if (!start) throw FileSystemError("duplicate start directory", errno);
    return DirectoryWalker::walk(std::move(start), components, options);
}

} // namespace tessory::platform
