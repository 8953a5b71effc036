#pragma once
// Counts of how note deletions progress and fail: one saturating 16-bit
// counter per phase and failure category, nothing else (no text, no
// identifier). Each beginSession() zeroes the counters and silences every
// sink of an earlier session. The application supplies no recorder; the
// provider and the controller record only through a sink they were given.
// Thread-safe: one mutex guards the counters; recording never blocks on
// anything else and never fails.

#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

namespace tessory::notes {

class WorkspaceNotesDeleteDiagnostics : public std::enable_shared_from_this<WorkspaceNotesDeleteDiagnostics> {
public:
    enum class Category : std::uint8_t {
        none,
        revisionConflict,
        automationDenied,
        timeout,
        targetGoneOrChanged,
        cancelled,
        noUserInteractionAllowed,
        malformedReply,
        remoteOther,
        unsupportedContent,
        localUnavailable,
        unknownOther,
    };
    static constexpr std::size_t kCategories = 12;
    // Every category in the order of its number.
    static constexpr std::array<Category, kCategories> allCategories{
        Category::none,          Category::revisionConflict,         Category::automationDenied,
        Category::timeout,       Category::targetGoneOrChanged,      Category::cancelled,
        Category::noUserInteractionAllowed, Category::malformedReply, Category::remoteOther,
        Category::unsupportedContent, Category::localUnavailable,    Category::unknownOther};
    // The category numbered `raw` (0 to 11), or nothing.
    static constexpr std::optional<Category> categoryFromRaw(std::int64_t raw) noexcept {
        if (raw < 0 || raw >= static_cast<std::int64_t>(kCategories)) return std::nullopt;
        return allCategories[static_cast<std::size_t>(raw)];
    }

    // The number is the phase's row in the counters; row 3 is never recorded.
    enum class Phase : std::uint8_t {
        deleteStarted = 0,
        contentVerified = 1,
        conflictDetected = 2,
        deleteSending = 4,
        deleteReplied = 5,
        deleteSendFailed = 6,
        verificationBegan = 7,
        notePresentAfterDelete = 8,
        noteAbsentAfterDelete = 9,
        existenceReplyMalformed = 10,
        existenceQueryFailed = 11,
        controllerDeleteReturned = 12,
        controllerReloadBegan = 13,
        controllerReloadSucceeded = 14,
        controllerReloadFailed = 15,
        failedBeforeReservation = 16,
        noteLeftFolder = 17,
        noteStillInFolder = 18,
        deletionRetained = 19,
    };
    static constexpr std::size_t kPhases = 20;

    struct Sink {
        std::shared_ptr<WorkspaceNotesDeleteDiagnostics> owner;
        std::uint64_t generation = 0;

        void record(Phase phase, Category category = Category::none) const {
            if (owner) owner->record(phase, category, generation);
        }
    };

    // Starts inactive, at generation `firstGeneration` (below the largest value).
    static std::shared_ptr<WorkspaceNotesDeleteDiagnostics> create(std::uint64_t firstGeneration = 0);

    // A sink for a new session, or nothing once the generations are spent
    // (counting then stops for good).
    std::optional<Sink> beginSession();
    void record(Phase phase, Category category, std::uint64_t generation);
    std::uint16_t count(Phase phase, Category category) const;

    static Category category(std::exception_ptr error);
    static Category categoryOfNumber(std::int64_t number) noexcept;

private:
    explicit WorkspaceNotesDeleteDiagnostics(std::uint64_t generation) : generation_(generation) {}

    mutable std::mutex mutex_;
    std::uint64_t generation_;
    bool active_ = false;
    std::array<std::uint16_t, kPhases * kCategories> counts_{};
};

} // namespace tessory::notes
