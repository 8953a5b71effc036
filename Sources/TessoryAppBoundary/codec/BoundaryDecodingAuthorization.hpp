#pragma once
// The proof that an envelope document reached its decoder through the boundary
// codec: the codec puts the one shared token into its decoder's user info under
// `key`, and the envelope's decoder accepts only that very object (compared by
// address). Nothing else can make the token, so no other path decodes envelopes.
// The token is made once, thread-safely, and lives for the process.

#include <any>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace tessory::boundary {

// The user info a decoder hands to what it decodes, as a JSON decoder has one.
using BoundaryDecoderUserInfo = std::map<std::string, std::any, std::less<>>;

class BoundaryDecodingAuthorization {
public:
    static constexpr std::string_view key = "tessory.boundary.strict-validated";

    class Token final {
    public:
        Token(const Token&) = delete;
        Token& operator=(const Token&) = delete;

    private:
        Token() = default;
        friend class BoundaryDecodingAuthorization;
    };

    // The one instance.
    static const Token& token() noexcept;

    // User info holding the token under `key`, as the codec's decoder carries it.
    static BoundaryDecoderUserInfo authorizedUserInfo();
    // Whether the user info holds, under `key`, the very token (a
    // `const Token*` equal to `&token()`).
    static bool isAuthorized(const BoundaryDecoderUserInfo& userInfo) noexcept;

    BoundaryDecodingAuthorization() = delete;
};

} // namespace tessory::boundary
