#pragma once
// Reads one small file below a root folder without following any symbolic
// link on the way: the root and each folder are opened relative to the one
// before with O_NOFOLLOW|O_DIRECTORY, the file with O_NOFOLLOW|O_NONBLOCK. The
// file must be a regular file within the limit, and its status (device, inode,
// size, modification and change times) must be the same after the read as
// before, with as many bytes read as it had.
// Errors: FileBelowRootError (unsafePath: a link, a non-folder, ".", "..", a
// special file, past the limit; storage: a read error; conflict: the file
// changed while read). Thread-safe: no state; blocking.

#include "TessoryPlatform/base/CaseError.hpp"

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::platform {

enum class FileBelowRootErrorCase { unsafePath, storage, conflict };

class FileBelowRootError : public CaseError<FileBelowRootErrorCase, std::runtime_error> {
public:
    explicit FileBelowRootError(Case errorCase);
};

std::string readFileBelowRoot(const std::filesystem::path& root, const std::vector<std::string>& folders,
                              std::string_view name, std::size_t limit);

// Opens the file the same way and reads at most `maximum` bytes of it from
// the start, whatever its size: for a caller that compares the bytes with a
// size it expects and must notice a longer file without reading it all.
// Errors as above (a file that changed while read is a conflict).
std::string readFileBelowRootAtMost(const std::filesystem::path& root, const std::vector<std::string>& folders,
                                    std::string_view name, std::size_t maximum);

} // namespace tessory::platform
