#pragma once
// Whether the Codex command line's login file ("auth.json" in the Codex
// home) can be read at all, so that a login the command line does not
// confirm is told apart from one it cannot: a missing file is no login, a
// file that is not a regular file, exceeds 1 MiB or is not a JSON object is a
// file the user has to mend. Only the file's form is judged here, never its
// tokens; it is never written.
//
// CodexLoginFileWatch keeps the last answer and reads the file again only
// when its status (device, inode, size, change times) changed. Main thread.

#include "TessoryPlatform/files/PathStatusStamp.hpp"

#include <filesystem>
#include <optional>
#include <string_view>

namespace tessory::app {

enum class CodexLoginFileCondition { absent, readable, unreadable };

// Why a login file cannot be read, said to the user so they know what to mend.
enum class CodexLoginFileProblem { damaged, tooLarge, notAFile, noPermission, otherOwner, readError };

// The bytes read of a regular file at most `kMaximumBytes` + 1 long.
CodexLoginFileCondition codexLoginFileCondition(std::string_view bytes);

class CodexLoginFileWatch {
public:
    // The bound the Codex home's reader holds a login file to.
    static constexpr std::size_t kMaximumBytes = 1024 * 1024;

    // No file: every answer is `absent`.
    explicit CodexLoginFileWatch(std::optional<std::filesystem::path> file) : file_(std::move(file)) {}

    CodexLoginFileCondition condition();
    // Why the file could not be read at the last answer `unreadable`.
    CodexLoginFileProblem problem() const noexcept { return problem_; }

private:
    std::optional<std::filesystem::path> file_;
    std::optional<platform::PathStatusStamp> identity_;
    CodexLoginFileCondition last_ = CodexLoginFileCondition::absent;
    CodexLoginFileProblem problem_ = CodexLoginFileProblem::damaged;
};

} // namespace tessory::app
