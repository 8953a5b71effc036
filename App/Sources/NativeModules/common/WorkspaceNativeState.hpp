#pragma once
// What the native module controllers (pinned applications, music, weather)
// publish and raise, shared with the views that show them.
//
// WorkspaceNativeState: the outcome of a controller's last operation, in the
// case order unavailable, failed, idle, loading, ready; two states are equal
// when they are the same case with equal text. Texts are user texts in their
// Simplified Chinese source form, translated only when shown.
//
// WorkspaceNativeError: the one failure a controller or provider raises for
// a condition it recognises; what() is its text.
//
// workspaceServiceMessage: the user text for a failed call of a named
// service. Value types; thread-compatible.

#include <exception>
#include <ostream>
#include <string>
#include <string_view>

namespace tessory::app {

class WorkspaceNativeState {
public:
    enum class Case { unavailable, failed, idle, loading, ready };

    WorkspaceNativeState() noexcept = default;

    static WorkspaceNativeState unavailable(std::string text) { return {Case::unavailable, std::move(text)}; }
    static WorkspaceNativeState failed(std::string text) { return {Case::failed, std::move(text)}; }
    static WorkspaceNativeState idle() { return {Case::idle, {}}; }
    static WorkspaceNativeState loading() { return {Case::loading, {}}; }
    static WorkspaceNativeState ready() { return {Case::ready, {}}; }

    Case stateCase() const noexcept { return case_; }
    // The text of unavailable and failed; empty for the other cases.
    const std::string& text() const noexcept { return text_; }

    bool isLoading() const noexcept { return case_ == Case::loading; }

    friend bool operator==(const WorkspaceNativeState&, const WorkspaceNativeState&) = default;
    friend std::ostream& operator<<(std::ostream& stream, const WorkspaceNativeState& state);

private:
    WorkspaceNativeState(Case stateCase, std::string text) : case_(stateCase), text_(std::move(text)) {}

    Case case_ = Case::idle;
    std::string text_;
};

// The single case `unavailable(text)`.
class WorkspaceNativeError : public std::exception {
public:
    explicit WorkspaceNativeError(std::string text) : text_(std::move(text)) {}
    static WorkspaceNativeError unavailable(std::string text) { return WorkspaceNativeError(std::move(text)); }

    const std::string& text() const noexcept { return text_; }
    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string text_;
};

// A failure a provider reports as a system error: a domain and a numeric
// code, as the platform's own services give them (an HTTP status, a D-Bus
// error). Never holds a user's data.
class WorkspaceSystemError : public std::exception {
public:
    WorkspaceSystemError(std::string domain, long long code) : domain_(std::move(domain)), code_(code) {}
    const std::string& domain() const noexcept { return domain_; }
    long long code() const noexcept { return code_; }
    const char* what() const noexcept override { return domain_.c_str(); }

private:
    std::string domain_;
    long long code_;
};

// The user text for `error` (a failed call of `service`):
// - a WorkspaceNativeError gives its own text;
// - a network failure of the HTTP client (HttpTransportError) gives the
//   service name and " 暂时无法联网，请检查网络后重试。";
// - anything else gives the service name, " 服务暂不可用（错误 ", its code in
//   decimal and "），请稍后重试。": a WorkspaceSystemError's own code, a
//   std::system_error's value, and 1 for an error that carries no code.
std::string workspaceServiceMessage(const std::exception& error, std::string_view service);
// The same for the exception in flight.
std::string workspaceServiceMessage(std::exception_ptr error, std::string_view service);

} // namespace tessory::app
