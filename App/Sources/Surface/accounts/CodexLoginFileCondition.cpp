#include "Surface/accounts/CodexLoginFileCondition.hpp"

#include "TessoryPlatform/files/UniqueFd.hpp"
#include "TessoryPlatform/json/JsonReadError.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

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
    struct stat status {};
    if (::lstat(file_->c_str(), &status) != 0) {
        identity_.reset();
        last_ = errno == ENOENT ? CodexLoginFileCondition::absent : CodexLoginFileCondition::unreadable;
        return last_;
    }
    const Identity identity{status.st_dev,          status.st_ino,          status.st_size,
                            status.st_mtim.tv_sec,  status.st_mtim.tv_nsec, status.st_ctim.tv_sec,
                            status.st_ctim.tv_nsec, status.st_mode};
    if (identity_ == identity) return last_;
    identity_ = identity;
    if (!S_ISREG(status.st_mode) || static_cast<std::uint64_t>(status.st_size) > kMaximumBytes) {
        last_ = CodexLoginFileCondition::unreadable;
        return last_;
    }
    const platform::UniqueFd file(::open(file_->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file) {
        last_ = CodexLoginFileCondition::unreadable;
        return last_;
    }
    std::string bytes;
    char buffer[8192];
    while (bytes.size() <= kMaximumBytes) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            last_ = CodexLoginFileCondition::unreadable;
            return last_;
        }
        if (count == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    last_ = codexLoginFileCondition(bytes);
    return last_;
}

} // namespace tessory::app
