#pragma once
// The file operations the companion's checks use, over POSIX: existence
// (following links), an item's own attributes (not following a link), a
// link's destination, the recursive listing of a folder, a bounded read of
// a file that follows no link, and the temporary folder. Failures of the
// system calls throw std::filesystem::filesystem_error, which callers pass
// through unchanged. Virtual so a test can make one operation fail.
// Thread-safe: no state.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace tessory::hostcompanion {

struct HostCompanionItemAttributes {
    enum class Type { regular, directory, symbolicLink, other };
    Type type = Type::other;
    unsigned permissions = 0; // the mode's permission bits
    unsigned owner = 0;
};

struct HostCompanionListedItem {
    std::filesystem::path path;
    bool isRegularFile = false;
    bool isSymbolicLink = false;
};

class HostCompanionFileManager {
public:
    virtual ~HostCompanionFileManager() = default;

    static HostCompanionFileManager& standard();

    // Follows links: a link whose target is missing is no item.
    virtual bool itemExists(const std::filesystem::path& path) const;
    virtual HostCompanionItemAttributes attributes(const std::filesystem::path& path) const;
    virtual std::filesystem::path destinationOfSymbolicLink(const std::filesystem::path& path) const;
    // Every item below the folder, hidden ones included, not descending into
    // linked folders. A folder that cannot be read throws: no item hides.
    virtual std::vector<HostCompanionListedItem> listRecursively(const std::filesystem::path& folder) const;
    // At most `maximum` bytes of the file at the relative components below
    // `root`, each opened without following a link and the file without
    // blocking; it must be a regular file.
    virtual std::string readBelow(const std::filesystem::path& root, const std::vector<std::string>& components,
                                  std::size_t maximum) const;
    // Removes the file or empty folder itself (not following a link).
    virtual void removeItem(const std::filesystem::path& path) const;
    // $TMPDIR when it names an absolute folder, else /tmp.
    virtual std::filesystem::path temporaryDirectory() const;
};

} // namespace tessory::hostcompanion
