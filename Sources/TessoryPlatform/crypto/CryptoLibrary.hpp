#pragma once
// OpenSSL's process-wide set-up. By default OpenSSL frees its global state in
// an exit handler; a worker thread that used it and is still ending while the
// process exits then touches freed memory and crashes the exit. Prepared here,
// OpenSSL keeps its state until the process is gone.
//
// OpenSSL honours only its first initialisation, so this must run before any
// other library (curl, Qt) initialises it: the program mains call it first, and
// the platform's digest and random units call it while statics are set up.

namespace tessory::platform {

// Idempotent and thread-safe; returns true once OpenSSL is initialised.
bool prepareCryptoLibrary() noexcept;

} // namespace tessory::platform
