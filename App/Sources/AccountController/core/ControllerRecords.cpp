#include "AccountController/core/ControllerRecords.hpp"

namespace tessory::app {

CachedFailureRemoval::CachedFailureRemoval() = default;
CachedFailureRemoval::CachedFailureRemoval(const CachedFailureRemoval&) = default;
CachedFailureRemoval::CachedFailureRemoval(CachedFailureRemoval&&) noexcept = default;
CachedFailureRemoval& CachedFailureRemoval::operator=(const CachedFailureRemoval&) = default;
CachedFailureRemoval& CachedFailureRemoval::operator=(CachedFailureRemoval&&) noexcept = default;
CachedFailureRemoval::~CachedFailureRemoval() = default;

} // namespace tessory::app
