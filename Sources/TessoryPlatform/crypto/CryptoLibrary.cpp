#include "TessoryPlatform/crypto/CryptoLibrary.hpp"

#include <openssl/crypto.h>

namespace tessory::platform {

bool prepareCryptoLibrary() noexcept {
    // The configuration file is loaded as OpenSSL's implicit set-up would.
    static const bool prepared = OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG | OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
    return prepared;
}

} // namespace tessory::platform
