#pragma once
// The one error type of writer leases, read permits and write authorizations.

#include <cstdint>
#include <exception>
#include <ostream>

namespace tessory::foundation {

class StoreCoordinationError : public std::exception {
public:
    enum class Case {
        ioFailure,
        invalidRoot,
        invalidDuration,
        invalidLockFile,
        symbolicLinkRejected,
        writerConflict,
        wrongRoot,
        wrongOwner,
        wrongLease,
        staleGeneration,
        expired,
        released,
        replayRejected,
    };

    explicit StoreCoordinationError(Case errorCase) noexcept : case_(errorCase) {}
    static StoreCoordinationError ioFailure(std::int32_t code) noexcept {
        StoreCoordinationError error(Case::ioFailure);
        error.code_ = code;
        return error;
    }

    Case errorCase() const noexcept { return case_; }
    // ioFailure: the errno, or 5 where the failing step supplies none.
    std::int32_t code() const noexcept { return code_; }

    const char* what() const noexcept override;

    friend bool operator==(const StoreCoordinationError& left, const StoreCoordinationError& right) noexcept {
        return left.case_ == right.case_ && left.code_ == right.code_;
    }
    friend std::ostream& operator<<(std::ostream& stream, const StoreCoordinationError& error) {
        return stream << error.what();
    }

private:
    Case case_;
    std::int32_t code_ = 0;
};

} // namespace tessory::foundation
