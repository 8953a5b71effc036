/*
 * Sorts a login file into absent, readable or unreadable, where readable means only that the bytes
 * stay within the size limit and parse strictly as a JSON object. The watch keeps its last verdict
 * beside the status stamp it was reached for, so asking again about an unchanged file costs one
 * status call and no read. A changed stamp leads to a fresh read, whose bytes go through the free
 * function above it.
 */
#include "Surface/accounts/CodexLoginFileCondition.hpp"

#include "TessoryPlatform/files/PosixFileRead.hpp"
#include "TessoryPlatform/json/JsonReadError.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <cerrno>
#include <exception>
#include <string>

namespace tessory::app {

CodexLoginFileCondition codexLoginFileCondition(std::string_view bytes) {
    if (bytes.size() > CodexLoginFileWatch::kMaximumBytes) return CodexLoginFileCondition::unreadable;
    platform::StrictJsonOptions limits;
    limits.maximumBytes = CodexLoginFileWatch::kMaximumBytes;
    try {
        return platform::parseStrictJson(bytes, limits).is_object() ? CodexLoginFileCondition::readable
                                                                    : CodexLoginFileCondition::unreadable;
    } catch (const platform::JsonReadError&) {
        return CodexLoginFileCondition::unreadable;
    }
}

CodexLoginFileCondition CodexLoginFileWatch::condition() {
    if (!file_) return CodexLoginFileCondition::absent;
    const auto status = platform::pathStatusStamp(*file_);
    if (!status) {
        // With the stamp dropped, a file that comes back is read again even if its stamp equals
        // the old one.
        identity_.reset();
        last_ = status.error() == ENOENT ? CodexLoginFileCondition::absent : CodexLoginFileCondition::unreadable;
        return last_;
    }
    if (identity_ == status.value()) return last_;
    // Stored before the file is opened: a write landing in between leaves the older stamp here, so
    // the next call sees a difference and reads again.
    identity_ = status.value();
    if (!status.value().isRegularFile() || static_cast<std::uint64_t>(status.value().size) > kMaximumBytes) {
        last_ = CodexLoginFileCondition::unreadable;
        return last_;
    }
    try {
        const auto opened = platform::openRegularFile(*file_);
        // The file can vanish after the status call; an empty result counts as absent, while an
        // exception counts as unreadable.
        if (!opened) {
            last_ = CodexLoginFileCondition::absent;
            return last_;
        }
        const auto bytes = platform::readDescriptorWithin(opened->descriptor.get(), kMaximumBytes, 8192);
        last_ = bytes ? codexLoginFileCondition(std::string_view(reinterpret_cast<const char*>(bytes->data()),
                                                                 bytes->size()))
                      : CodexLoginFileCondition::unreadable;
    } catch (const std::exception&) {
        last_ = CodexLoginFileCondition::unreadable;
    }
    return last_;
}

} // namespace tessory::app
