/*
 * Holds a descriptor number in which any negative value means nothing is owned, so a moved-from or
 * released object closes nothing.
 */
#pragma once
// Owns one file descriptor and closes it once. Move-only.

#include <unistd.h>
#include <utility>

namespace tessory::platform {

class UniqueFd {
public:
    UniqueFd() noexcept = default;
    explicit UniqueFd(int descriptor) noexcept : descriptor_(descriptor) {}
    UniqueFd(UniqueFd&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        // The source gives up its number before the old descriptor here is closed, so the two
        // objects never own the same one.
        if (this != &other) reset(std::exchange(other.descriptor_, -1));
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const noexcept { return descriptor_; }
    explicit operator bool() const noexcept { return descriptor_ >= 0; }
    int release() noexcept { return std::exchange(descriptor_, -1); }
    void reset(int descriptor = -1) noexcept {
        // Descriptor 0 is valid, hence the test against zero and not for truth.
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = descriptor;
    }

private:
    int descriptor_ = -1;
};

} // namespace tessory::platform
