#pragma once
// Named fault points for crash and failure tests.
//
// Code that changes durable state calls faultPoint("<component>.<step>") before
// each step that a crash could interrupt. In production no handler is installed
// and a fault point costs one atomic load. A test installs a handler that may
// throw (an injected failure) or end the process (a simulated crash).
// Thread-safe: the handler is read atomically; installing one while other
// threads run fault points is allowed.

#include <string_view>

namespace tessory::platform {

class FaultHandler {
public:
    virtual ~FaultHandler() = default;
    // Called at every fault point while installed. May throw or terminate.
    virtual void reached(std::string_view name) = 0;
};

// Installs the handler (nullptr removes it) and returns the previous one.
// The caller keeps the handler alive while it is installed.
FaultHandler* installFaultHandler(FaultHandler* handler) noexcept;

void faultPoint(std::string_view name);

} // namespace tessory::platform
