#pragma once
// Named fault points for crash and failure tests.
//
// Code that changes durable state calls faultPoint("<component>.<step>") before
// each step that a crash could interrupt. In production no handler is installed
// and a fault point costs one atomic load. A test installs a handler that may
// throw (an injected failure) or end the process (a simulated crash).
// Thread-safe: the handler is read atomically; installing one while other
// threads run fault points is allowed.
//
// Fault point names are plain identifiers ("atomicWrite.rename"): no spaces, no
// line breaks. The crash harness of the tests passes them through a pipe.

#include <stdexcept>
#include <string>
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

// The failure a test handler throws at a fault point. Code under test treats it
// like any other exception; tests catch it by type.
class InjectedFault : public std::runtime_error {
public:
    explicit InjectedFault(std::string_view point);
    const std::string& point() const noexcept { return point_; }

private:
    std::string point_;
};

// Installs a handler for one scope and puts the previous one back afterwards.
class ScopedFaultHandler {
public:
    explicit ScopedFaultHandler(FaultHandler& handler) noexcept : previous_(installFaultHandler(&handler)) {}
    ~ScopedFaultHandler() { installFaultHandler(previous_); }
    ScopedFaultHandler(const ScopedFaultHandler&) = delete;
    ScopedFaultHandler& operator=(const ScopedFaultHandler&) = delete;

private:
    FaultHandler* previous_;
};

} // namespace tessory::platform
