/*
 * Judges a login file by its status first and by its content only when needed. condition() stamps
 * the path, returns the last answer if the stamp is unchanged, and otherwise checks kind and size
 * before reading and parsing. It updates last_ and problem_, and problem_ has meaning only beside
 * an unreadable answer.
 */
#include "Surface/model/CodexLoginFileCondition.hpp"

#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/files/PosixFileRead.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"
#include "TessoryPlatform/json/JsonReadError.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <cerrno>
#include <exception>
#include <string>

namespace tessory::app {

CodexLoginFileCondition codexLoginFileCondition(std::string_view bytes) {
    // The file can grow between the status check and the read, so the size is tested again on the
    // bytes actually read.
    if (bytes.size() > CodexLoginFileWatch::kMaximumBytes) return CodexLoginFileCondition::unreadable;
    platform::StrictJsonOptions limits;
    limits.maximumBytes = CodexLoginFileWatch::kMaximumBytes;
    try {
        // Valid JSON is not enough: an array or a bare string at the top level is also unreadable.
        return platform::parseStrictJson(bytes, limits).is_object() ? CodexLoginFileCondition::readable
                                                                    : CodexLoginFileCondition::unreadable;
    } catch (const platform::JsonReadError&) {
        return CodexLoginFileCondition::unreadable;
    }
}

CodexLoginFileCondition CodexLoginFileWatch::condition() {
    if (!file_) return CodexLoginFileCondition::absent;
    const auto status = platform::pathStatusStamp(*file_);
    const auto refused = [this](std::uint32_t owner) {
        last_ = CodexLoginFileCondition::unreadable;
        problem_ = owner != platform::currentUserId() ? CodexLoginFileProblem::otherOwner
                                                      : CodexLoginFileProblem::noPermission;
        return last_;
    };
    if (!status) {
        // Forgetting the stamp makes a file that reappears get read afresh.
        identity_.reset();
        last_ = status.error() == ENOENT ? CodexLoginFileCondition::absent : CodexLoginFileCondition::unreadable;
        problem_ = status.error() == EACCES ? CodexLoginFileProblem::noPermission : CodexLoginFileProblem::readError;
        return last_;
    }
    if (identity_ == status.value()) return last_;
    identity_ = status.value();
    // Decided from the stamp alone, so such a file is never opened. Exactly 1048576 bytes passes;
    // one byte more is tooLarge.
    if (!status.value().isRegularFile() || static_cast<std::uint64_t>(status.value().size) > kMaximumBytes) {
        last_ = CodexLoginFileCondition::unreadable;
        problem_ = status.value().isRegularFile() ? CodexLoginFileProblem::tooLarge : CodexLoginFileProblem::notAFile;
        return last_;
    }
    try {
        const auto opened = platform::openRegularFile(*file_);
        // No file was there to open, although the status call had just found one.
        if (!opened) {
            last_ = CodexLoginFileCondition::absent;
            return last_;
        }
        const auto bytes = platform::readDescriptorWithin(opened->descriptor.get(), kMaximumBytes, 8192);
        last_ = bytes ? codexLoginFileCondition(std::string_view(reinterpret_cast<const char*>(bytes->data()),
                                                                 bytes->size()))
                      : CodexLoginFileCondition::unreadable;
        // Set even when the parse succeeded; it is then not consulted, because last_ is readable.
        problem_ = bytes ? CodexLoginFileProblem::damaged : CodexLoginFileProblem::readError;
    } catch (const platform::FileSystemError& failure) {
        // The owner comes from the stamp taken before opening: another user's file is reported as
        // otherOwner, one's own as noPermission.
        if (failure.errorNumber() == EACCES || failure.errorNumber() == EPERM) return refused(status.value().uid);
        last_ = CodexLoginFileCondition::unreadable;
        problem_ = CodexLoginFileProblem::readError;
    } catch (const std::exception&) {
        last_ = CodexLoginFileCondition::unreadable;
        problem_ = CodexLoginFileProblem::readError;
    }
    return last_;
}

} // namespace tessory::app
