#pragma once
// Where the health reducer learns the current time. The reducer reads it once
// per reduction. Implementations must be callable from the thread that runs
// the reduction; the system clock has no state and may be used on any thread.

#include "TessoryFoundation/records/FoundationDate.hpp"

#include <concepts>

namespace tessory::foundation {

class FoundationOperationalHealthClock {
public:
    virtual ~FoundationOperationalHealthClock() = default;
    virtual FoundationDate now() const = 0;
};

// The platform's wall clock.
class SystemFoundationOperationalHealthClock final : public FoundationOperationalHealthClock {
public:
    FoundationDate now() const override;
};

// What the reducer asks of its clock type.
template <class Clock>
concept FoundationOperationalHealthClockType = std::copy_constructible<Clock> && requires(const Clock& clock) {
    { clock.now() } -> std::convertible_to<FoundationDate>;
};

} // namespace tessory::foundation
