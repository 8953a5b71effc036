#pragma once
// Reads the seat pool's picture from the stored records: the registry of the
// app-managed root of the final channel, then each shown seat's stored status
// in that seat's own storage, one seat after another. It writes no record
// (opening a session only creates or checks its private folders), reads no
// account live, and never throws: a root, registry or authorization that
// fails gives the unavailable picture, a seat whose storage fails only marks
// that seat unavailable.
//
// Each storage session is opened under a consent the adapter issues itself
// for configuring that one root, valid 60 seconds and stored nowhere. `read`
// does file input: run it off the main thread. A value; any thread.

#include "Surface/projections/AccountSeatPoolSurfaceProjection.hpp"
#include "TessoryAppStorageRuntime/seats/AppManagedStorageRuntime.hpp"
#include "TessoryAppStorageRuntime/seats/ChatGPTPreferredSeatSelectionService.hpp"

#include <functional>

namespace tessory::app {

// What the coordinator reads the seat pool through; `read` never throws and
// may block on files.
class AccountSeatPoolSurfaceReading {
public:
    virtual ~AccountSeatPoolSurfaceReading() = default;
    virtual AccountSeatPoolSurfaceProjection read() const = 0;
};

// What a proposed preferred seat needs before it could be chosen. `prepare`
// may block on files and throws when the preparation fails.
enum class AccountSeatPreferencePreparation { alreadyPreferred, confirmationRequired };

class AccountSeatPreferenceSelecting {
public:
    virtual ~AccountSeatPreferenceSelecting() = default;
    virtual AccountSeatPreferencePreparation prepare(const std::string& seatID) const = 0;
};

class AccountSeatPoolSurfaceAdapter final : public AccountSeatPoolSurfaceReading {
public:
    using Now = std::function<foundation::FoundationDate()>;

    // The user's Application Support container on the system clock.
    AccountSeatPoolSurfaceAdapter();
    AccountSeatPoolSurfaceAdapter(Now now, storage::ApplicationSupportContainerResolver resolveContainer);

    AccountSeatPoolSurfaceProjection read() const override;

    // The record that holds the registry in the app-managed root.
    static const foundation::DomainID<foundation::RecordDomain>& registryRecordID();
    // A self-issued consent to configure `root`, from `at` for 60 seconds.
    static storage::AppManagedStorageOperationAuthorization authorization(const foundation::StorageRootReference& root,
                                                                          foundation::FoundationDate at);

private:
    Now now_;
    storage::ApplicationSupportContainerResolver resolveContainer_;
};

// The preferred-seat selection service of the final channel: a seat that is
// not preferred yet always needs the user's explicit confirmation.
class AccountSeatPreferenceSelectionAdapter final : public AccountSeatPreferenceSelecting {
public:
    // The user's Application Support container on the system clock.
    AccountSeatPreferenceSelectionAdapter();
    explicit AccountSeatPreferenceSelectionAdapter(storage::ChatGPTPreferredSeatSelectionService service);

    AccountSeatPreferencePreparation prepare(const std::string& seatID) const override;

private:
    storage::ChatGPTPreferredSeatSelectionService service_;
};

} // namespace tessory::app
