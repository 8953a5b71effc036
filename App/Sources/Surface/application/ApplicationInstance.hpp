#pragma once
// One running copy of the application per channel, user and desktop session.
//
// The first start claims the channel's name on the session bus (the channel's
// bundle identifier) and serves org.freedesktop.Application.Activate at the
// name's object path; a later start on the same bus finds the name taken,
// asks its owner to activate (the running copy opens its panel) and ends.
// Without a session bus the claim is an exclusive lock on
// "<name>.lock" in $XDG_RUNTIME_DIR, and the request travels over the local
// socket "<name>.socket" beside it; without a usable runtime folder either,
// nothing is claimed and the start says so.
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
        unguarded, // nothing could be claimed (no bus, no runtime folder): runs alone, unguarded
        handedOver, // the running copy took the activation; this start ends
        unanswered, // the holder neither answered nor went away within the patience
    };

    struct Options {
        // A bus name: the channel's bundle identifier, e.g. "tessory.mac.stable".
        std::string name;
        std::chrono::milliseconds patience{10'000};
        // $XDG_RUNTIME_DIR; none: no fallback claim.
        std::optional<std::filesystem::path> runtimeFolder;
        // Off: the bus is not tried (the fallback alone).
        bool sessionBus = true;
    };

    struct Claim {
        Outcome outcome = Outcome::unguarded;
        std::unique_ptr<ApplicationInstance> instance;
        // "session bus" or "runtime folder": what holds or answered the claim.
        std::string via;
    };

    static Claim claim(const Options& options);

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
    ApplicationInstance() = default;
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
