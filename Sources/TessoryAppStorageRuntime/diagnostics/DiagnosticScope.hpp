#pragma once
// One scoped activity of the diagnostics log: it begins when the scope is made
// and ends exactly once, with the first finish(), or with outcome "unknown"
// when the scope is destroyed unfinished. An open scope keeps its recorder
// alive. Finishing a finished scope does nothing.
//
// Thread-safety: finish() may race with other finish() calls on the same scope
// (one of them ends the activity); destruction must not race with use, as for
// any C++ object. A scope may be moved while open; the moved-from scope is then
// closed and records nothing.

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticEvent.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace tessory::storage {

class ProductDiagnostics;

class DiagnosticScope {
public:
    DiagnosticScope(std::shared_ptr<ProductDiagnostics> writer, const DiagnosticActivity& activity);
    ~DiagnosticScope();
    DiagnosticScope(DiagnosticScope&& other) noexcept;
    DiagnosticScope& operator=(DiagnosticScope&& other) noexcept;
    DiagnosticScope(const DiagnosticScope&) = delete;
    DiagnosticScope& operator=(const DiagnosticScope&) = delete;

    void finish(DiagnosticOutcome outcome, DiagnosticFailure failure = DiagnosticFailure::none,
                std::optional<std::int64_t> count = std::nullopt,
                std::optional<std::int64_t> httpStatus = std::nullopt);

    const DiagnosticActivity& activity() const noexcept { return activity_; }
    bool isOpen() const;

private:
    std::shared_ptr<ProductDiagnostics> takeWriter();

    mutable std::mutex lock_;
    std::shared_ptr<ProductDiagnostics> writer_;
    DiagnosticActivity activity_;
};

} // namespace tessory::storage
