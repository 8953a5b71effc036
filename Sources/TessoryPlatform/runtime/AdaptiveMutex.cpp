#include "TessoryPlatform/runtime/AdaptiveMutex.hpp"

namespace tessory::platform {

AdaptiveMutex::AdaptiveMutex() noexcept {
    pthread_mutexattr_t attributes;
    ::pthread_mutexattr_init(&attributes);
    ::pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ADAPTIVE_NP);
    ::pthread_mutex_init(&mutex_, &attributes);
    ::pthread_mutexattr_destroy(&attributes);
}

AdaptiveMutex::~AdaptiveMutex() { ::pthread_mutex_destroy(&mutex_); }

} // namespace tessory::platform
