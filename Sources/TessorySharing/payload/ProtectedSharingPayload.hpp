#pragma once
// The encoded credential payload in the clear, as it is sealed and as an
// opened envelope gives it back: at most 32768 bytes. Its buffer is wiped when
// released (it holds tokens). Prints as "<protected-sharing-payload>"; no
// equality. A value; copies may go to other threads.

#include "TessorySharingWire/protected/SharingProtectedBytes.hpp"

#include "TessoryPlatform/base/Bytes.hpp"

#include <cstddef>
#include <iosfwd>
#include <string_view>
#include <type_traits>

namespace tessory::sharing {

class ProtectedSharingPayload {
public:
    using Storage = SharingProtectedBytes::Storage;
    static constexpr std::size_t kMaximumBytes = 32'768;

    // Refuses (invalidData) more than 32768 bytes; the empty buffer is taken.
    explicit ProtectedSharingPayload(platform::ByteView bytes);
    explicit ProtectedSharingPayload(Storage&& bytes);

    template <class Body>
    std::invoke_result_t<Body&, platform::ByteView> withValue(Body&& body) const {
        return body(bytes());
    }

    // What the seal reads.
    platform::ByteView bytes() const noexcept { return {bytes_.data(), bytes_.size()}; }

    static constexpr std::string_view description() noexcept { return "<protected-sharing-payload>"; }
    friend std::ostream& operator<<(std::ostream& stream, const ProtectedSharingPayload& payload);

private:
    Storage bytes_;
};

} // namespace tessory::sharing
