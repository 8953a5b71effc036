#pragma once
// One running copy of the application per channel, user and desktop session.
//
// Every start first takes an exclusive lock on "<name>.lock" in the
// channel's data folder, which every start of the same home finds whatever
// else it has, else (no data folder usable) in the private runtime folder
// ($XDG_RUNTIME_DIR); the holder serves the local socket "<name>.socket" beside it, and on
// a session bus also claims the channel's name (the channel's bundle
// identifier) and serves org.freedesktop.Application.Activate at the name's
// object path. A later start finds the lock taken, asks the holder to
// activate (the running copy opens its panel), over the bus when it has one
// and the holder answers there, else over the socket, and ends: a start with
// a bus and one without still meet on the lock. Without a usable folder the
// bus name alone is the claim; without either, nothing is claimed and the
// start says so.
//
// A copy that is still ending (its name not yet released, its activation
// refused while it quits) or an update's relaunch, which replaces this very
// process with the new build (exec), are waited for: the bus connection and
// the lock are closed on exec, so the new image claims what the old one held
// as soon as the bus has seen the old connection go. A name owned by this
// process's own id is such an old image and is never asked to activate.
// Only after `patience` without a claim or an answer does the start give up.
//
// Activations are accepted from the same user only (the bus's account of the
// caller, the socket's peer credentials). Main thread only.

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QVariantMap>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QSocketNotifier;

namespace tessory::platform {
class RuntimeFolderInstance;
}

namespace tessory::app {

class ApplicationInstance;

// The application interface on the bus; only Activate is served, the one
// thing a second start asks.
class ApplicationInstanceAdaptor final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    explicit ApplicationInstanceAdaptor(ApplicationInstance& instance);

public Q_SLOTS:
    Q_SCRIPTABLE void Activate(const QVariantMap& platformData);

private:
    ApplicationInstance& instance_;
};

class ApplicationInstance final : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        claimed, // this start is the one copy; `instance` holds the claim
        unguarded, // nothing could be claimed (no bus, no usable folder): runs alone, unguarded
        handedOver, // the running copy took the activation; this start ends
        unanswered, // the holder neither answered nor went away within the patience
    };

    struct Options {
        // A bus name: the channel's bundle identifier, e.g. "tessory.mac.stable".
        std::string name;
        std::chrono::milliseconds patience{10'000};
        // $XDG_RUNTIME_DIR, where the lock is when it is private and no
        // data folder can be used.
        std::optional<std::filesystem::path> runtimeFolder;
        // The channel's data folder, where the lock is (made when missing).
        std::optional<std::filesystem::path> dataFolder;
        // Off: the bus is not tried (the fallback alone).
        bool sessionBus = true;
    };

    struct Claim {
        Outcome outcome = Outcome::unguarded;
        std::unique_ptr<ApplicationInstance> instance;
        // "session bus", "runtime folder" or "data folder": what holds or answered the claim.
        std::string via;
    };

    static Claim claim(const Options& options);

    // The channel's data folder below the user's data root ($XDG_DATA_HOME,
    // default ~/.local/share); none without a home folder.
    static std::optional<std::filesystem::path> dataFolder(const std::string& name);

    // The object path of the name's application interface: "/" and the name
    // with its dots as slashes ("tessory.mac.stable" -> "/tessory/mac/stable").
    static std::string objectPath(std::string_view name);

    ~ApplicationInstance() override;

    // What an activation does; it answers false while the application cannot
    // show itself (it is quitting), which the caller hears as a refusal.
    void setActivation(std::function<bool()> activate) { activate_ = std::move(activate); }
    // Called by the bus adaptor.
    bool activate();

private:
    enum class BusJoin { served, handedOver, none };

    ApplicationInstance() = default;
    static Claim claimOnBus(QDBusConnection connection, const std::string& name,
                            std::chrono::steady_clock::time_point deadline);
    // The lock's holder claims the bus name too, waiting for an old image's
    // connection to go; a copy already owning the name is asked to activate.
    BusJoin joinBus(QDBusConnection connection, const std::string& name,
                    std::chrono::steady_clock::time_point deadline);
    bool serveOnBus(QDBusConnection connection, const std::string& name);
    void serveOnSocket(std::unique_ptr<platform::RuntimeFolderInstance> held);
    void acceptPeers();
    void readPeer(int peer);

    std::function<bool()> activate_;
    std::optional<QDBusConnection> connection_;
    std::string busName_;
    std::string busPath_;
    std::unique_ptr<platform::RuntimeFolderInstance> held_;
    QSocketNotifier* listening_ = nullptr;
    std::map<int, QSocketNotifier*> peers_;
};

} // namespace tessory::app
