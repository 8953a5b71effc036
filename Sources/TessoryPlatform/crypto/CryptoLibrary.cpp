#include "TessoryPlatform/crypto/CryptoLibrary.hpp"

#include <openssl/crypto.h>

namespace tessory::platform {

bool prepareCryptoLibrary() noexcept {
    // Only the exit behaviour is chosen here. The configuration file is
    // loaded by OpenSSL when an algorithm is first fetched, as its implicit
    // set-up does: loaded at start-up, it and the providers it sets up cost
    // the process some 1.5 MB of OpenSSL's pages before anything uses them.
    static const bool prepared = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
    return prepared;
}

} // namespace tessory::platform
