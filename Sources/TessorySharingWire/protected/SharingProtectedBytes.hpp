#pragma once
// Bytes that must never be shown: sealed or plain sharing rows, stored blobs.
// A value (copies are independent); its text form is a fixed
// "SharingProtectedBytes(redacted)" and the bytes leave it only lent to a
// function for the length of the call. Every buffer it holds, and every one it
// grew out of, is wiped when released. No equality: compare the lent bytes
// where a caller must (in constant time, where they are secret).
//
// Not thread-safe to change while lent; copies may go to other threads.

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/base/SecretMemory.hpp"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace tessory::sharing {

class SharingProtectedBytes {
public:
    using Storage = std::vector<std::uint8_t, platform::WipingAllocator<std::uint8_t>>;

    SharingProtectedBytes() = default;
    // Stores the bytes unchanged; no limit.
    explicit SharingProtectedBytes(platform::ByteView bytes) : storage_(bytes.begin(), bytes.end()) {}
    // Takes the buffer as it is; the caller's buffer is left empty.
    explicit SharingProtectedBytes(Storage&& bytes) noexcept : storage_(std::move(bytes)) {}
    // Copies the bytes, then wipes the given buffer, so the secret has one home.
    static SharingProtectedBytes consuming(platform::Bytes& bytes);

    std::size_t count() const noexcept { return storage_.size(); }

    // Lends the bytes to `body` without a copy; its result is returned and
    // whatever it throws passes through unchanged.
    template <class Body>
    std::invoke_result_t<Body&, platform::ByteView> withData(Body&& body) const {
        return body(platform::ByteView(storage_.data(), storage_.size()));
    }

    static constexpr std::string_view description() noexcept { return "SharingProtectedBytes(redacted)"; }
    friend std::ostream& operator<<(std::ostream& stream, const SharingProtectedBytes& bytes);

private:
    Storage storage_;
};

} // namespace tessory::sharing
