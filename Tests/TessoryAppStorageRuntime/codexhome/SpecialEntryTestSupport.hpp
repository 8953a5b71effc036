#pragma once
// A FIFO or a device where a reader expects a regular file, and a watch that
// sees whether anything opened it: the kernel reports every open of the entry
// to inotify.

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace tessory::storage::testing {

// Counts the opens of one file system object from now on.
class OpenWatch {
public:
    explicit OpenWatch(const std::filesystem::path& path) : queue_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (queue_ < 0 || ::inotify_add_watch(queue_, path.c_str(), IN_OPEN | IN_DONT_FOLLOW) < 0) {
            throw std::runtime_error("no inotify watch");
        }
    }
    ~OpenWatch() { ::close(queue_); }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    int opens() const {
        alignas(inotify_event) char buffer[4096];
        int count = 0;
        for (;;) {
            const auto got = ::read(queue_, buffer, sizeof buffer);
            if (got <= 0) return count;
            for (ssize_t offset = 0; offset < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                if ((event->mask & IN_OPEN) != 0) ++count;
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int queue_;
};

enum class Special { fifo, device };

// A FIFO, or a character device node with the numbers of /dev/null.
inline void makeSpecial(const std::filesystem::path& path, Special kind) {
    const int made = kind == Special::fifo ? ::mkfifo(path.c_str(), 0600)
                                           : ::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3));
    if (made != 0) throw std::runtime_error("cannot make " + path.string());
}

} // namespace tessory::storage::testing
