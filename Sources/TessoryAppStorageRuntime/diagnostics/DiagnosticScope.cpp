/*
 * Ends an activity once by treating writer_ as the right to end it. finish(), the destructor and
 * move assignment each claim that pointer through takeWriter(), and whoever gets a non-null one
 * calls end().
 */
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticScope.hpp"

#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"

namespace tessory::storage {

DiagnosticScope::DiagnosticScope(std::shared_ptr<ProductDiagnostics> writer, const DiagnosticActivity& activity)
    : writer_(std::move(writer)), activity_(activity) {}

DiagnosticScope::~DiagnosticScope() {
    if (auto writer = takeWriter()) {
        writer->end(activity_, DiagnosticOutcome::unknown, DiagnosticFailure::none);
    }
}

DiagnosticScope::DiagnosticScope(DiagnosticScope&& other) noexcept : activity_(other.activity_) {
    std::lock_guard lock(other.lock_);
    writer_ = std::move(other.writer_);
}

DiagnosticScope& DiagnosticScope::operator=(DiagnosticScope&& other) noexcept {
    if (this == &other) return *this;
    // The activity held so far is ended as unknown before activity_ is overwritten, or it would
    // never be ended.
    if (auto writer = takeWriter()) {
        writer->end(activity_, DiagnosticOutcome::unknown, DiagnosticFailure::none);
    }
    // The pointer passes through a local so that the two locks are never held together; two scopes
    // assigned to each other at once cannot deadlock.
    std::shared_ptr<ProductDiagnostics> moved;
    {
        std::lock_guard lock(other.lock_);
        moved = std::move(other.writer_);
    }
    std::lock_guard lock(lock_);
    writer_ = std::move(moved);
    activity_ = other.activity_;
    return *this;
}

std::shared_ptr<ProductDiagnostics> DiagnosticScope::takeWriter() {
    std::lock_guard lock(lock_);
    // A moved-from shared_ptr is null, so a second call returns null.
    return std::move(writer_);
}

void DiagnosticScope::finish(DiagnosticOutcome outcome, DiagnosticFailure failure, std::optional<std::int64_t> count,
                             std::optional<std::int64_t> httpStatus) {
    // The activity ends outside the scope's lock.
    if (auto writer = takeWriter()) writer->end(activity_, outcome, failure, count, httpStatus);
}

bool DiagnosticScope::isOpen() const {
    std::lock_guard lock(lock_);
    return writer_ != nullptr;
}

} // namespace tessory::storage
