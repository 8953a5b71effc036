// The freedesktop notification center against a fake notification server on
// a private bus: authorization follows whether a server answers, a request
// identifier replaces its earlier notification, a click comes back with the
// request's category and information, and only the server's own signal and
// the default action count; a body goes as plain text to a server that reads
// markup.

#include "TessoryPlatform/notifications/FreedesktopNotificationCenter.hpp"

#include "TessoryPlatform/keychain/KeychainSecretServiceSession.hpp"
#include "TessoryPlatform/runtime/MainExecutorManual.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

namespace tessory::platform {
namespace {

// Tests the notification center over a real private bus, with a fake server that answers from its
// own thread. The server claims the service name, handles method calls in its own main context and
// records each Notify under a mutex, while the test thread drives the center and reads copies of
// the records. Clicks travel the other way: the server emits a signal, and the response reaches
// the test's handler when the test runs its ManualExecutor. A server's constructor returns only
// after its name request is settled, so a test can use the center right after it.
constexpr const char* kIntrospection = R"(<node><interface name="org.freedesktop.Notifications">
<method name="GetServerInformation"><arg type="s" direction="out"/><arg type="s" direction="out"/>
<arg type="s" direction="out"/><arg type="s" direction="out"/></method>
<method name="GetCapabilities"><arg type="as" direction="out"/></method>
<method name="Notify"><arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
<arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
<arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/></method>
</interface></node>)";

// One Notify call as it arrived. The strings are owned copies, because the unpacked arguments
// point into a message that does not outlive the call.
struct Notified {
    std::uint32_t replacesID = 0;
    std::string summary;
    std::string body;
    std::vector<std::string> actions;
    bool suppressesSound = false;
};

// Opens a connection of its own instead of the shared session one, so each caller gets a separate
// unique name on the bus. That is what lets a test tell the server's signals from another
// sender's. The result is null on failure, and the caller closes and unreferences it.
GDBusConnection* connectTo(const std::string& address) {
    return g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
}

// A notification server on its own thread: it owns the service's name,
// records each Notify and answers with an id, and can send ActionInvoked.
class FakeNotificationServer {
public:
    // `capabilities`: what GetCapabilities answers; absent, the method is unknown.
    explicit FakeNotificationServer(const std::string& address,
                                    std::optional<std::vector<std::string>> capabilities = std::nullopt)
        : connection_(connectTo(address)), capabilities_(std::move(capabilities)) {
        // The thread starts in the body, not in the initializer list, because thread_ is declared
        // before owned_, mutex_ and notified_, which the thread uses. Waiting here also keeps the
        // local promise alive until run() has set it, and makes owned_ final before the test reads
        // it without a lock.
        std::promise<void> ready;
        auto started = ready.get_future();
        thread_ = std::thread([this, &ready] { run(ready); });
        started.wait();
    }

    ~FakeNotificationServer() {
        // The quit is posted as a source because run() reports ready before it enters the loop. A
        // direct g_main_loop_quit in that gap would be lost when g_main_loop_run starts, and the
        // join would hang; an attached source waits for the loop's first round.
        GSource* quit = g_idle_source_new();
        g_source_set_callback(
            quit,
            [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_, nullptr);
        g_source_attach(quit, context_);
        g_source_unref(quit);
        // The thread uses the connection, the loop and the context until run() returns, so the
        // join comes before all the releases.
        thread_.join();
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }

    bool owned() const { return owned_; }

    // Returns a copy taken under the lock, so the caller can read it while the server thread
    // appends further calls.
    std::vector<Notified> notified() {
        std::lock_guard lock(mutex_);
        return notified_;
    }

    // Broadcasts from the connection that holds the service name, so the signal carries the real
    // server's sender. Emitting only queues the message; the flush waits until it has been written
    // out.
    void invoke(std::uint32_t id, const char* action) {
        ASSERT_TRUE(g_dbus_connection_emit_signal(connection_, nullptr, "/org/freedesktop/Notifications",
                                                  "org.freedesktop.Notifications", "ActionInvoked",
                                                  g_variant_new("(us)", id, action), nullptr));
        ASSERT_TRUE(g_dbus_connection_flush_sync(connection_, nullptr, nullptr));
    }

    GDBusConnection* connection() const { return connection_; }

private:
    // Runs on the server's thread. Whatever is not one of the two queries is handled as Notify,
    // which holds because the introspection data declares just these three methods with their
    // argument types, and GDBus rejects other calls itself.
    static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<FakeNotificationServer*>(data);
        if (std::string_view(method) == "GetCapabilities") {
            if (!self->capabilities_) {
                g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                           "no capabilities here");
                return;
            }
            GVariantBuilder names;
            g_variant_builder_init(&names, G_VARIANT_TYPE("as"));
            for (const auto& name : *self->capabilities_) g_variant_builder_add(&names, "s", name.c_str());
            // Building the value consumes the builder, so there is nothing to clear afterwards.
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &names));
            return;
        }
        if (std::string_view(method) == "GetServerInformation") {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "fake", "tessory", "1", "1.2"));
            return;
        }
        Notified call;
        const gchar* application = nullptr;
        const gchar* icon = nullptr;
        const gchar* summary = nullptr;
        const gchar* body = nullptr;
        GVariantIter* actions = nullptr;
        GVariant* hints = nullptr;
        gint32 timeout = 0;
        // The "&s" strings are borrowed from the parameters and are copied below. The action
        // iterator and the "@a{sv}" hints are handed over to this function, which frees them.
        g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &application, &call.replacesID, &icon, &summary, &body,
                      &actions, &hints, &timeout);
        call.summary = summary;
        call.body = body;
        const gchar* action = nullptr;
        while (g_variant_iter_next(actions, "&s", &action)) call.actions.emplace_back(action);
        g_variant_iter_free(actions);
        gboolean suppress = FALSE;
        // A hint that is absent or not a boolean makes the lookup fail, which counts as not
        // suppressed.
        call.suppressesSound = g_variant_lookup(hints, "suppress-sound", "b", &suppress) && suppress;
        g_variant_unref(hints);
        // Taken before the call is moved into the list. A zero asks for a new id, any other value
        // is answered with itself: the first test's three calls get 1, 2 and again 1.
        std::uint32_t id = call.replacesID;
        {
            std::lock_guard lock(self->mutex_);
            if (id == 0) id = ++self->lastID_;
            // Recorded before the reply goes out, so a client that has its answer finds the call
            // in notified().
            self->notified_.push_back(std::move(call));
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    }

    void run(std::promise<void>& ready) {
        // Must precede the registration: GDBus delivers an object's calls to the context that is
        // the thread's default when the object is registered.
        g_main_context_push_thread_default(context_);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        static const GDBusInterfaceVTable vtable{&FakeNotificationServer::onCall, nullptr, nullptr, {}};
        const guint registration = g_dbus_connection_register_object(
            connection_, "/org/freedesktop/Notifications", node->interfaces[0], &vtable, this, nullptr, nullptr);
        // The object is registered before the name is requested, so a client that sees the name
        // taken also finds the object. The call blocks without needing the loop, which is not
        // running yet.
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.Notifications", 4U), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
            -1, nullptr, nullptr);
        if (reply != nullptr) {
            guint32 result = 0;
            g_variant_get(reply, "(u)", &result);
            // A failed call or any other result leaves owned_ false, and the tests stop at their
            // assertion on owned().
            owned_ = result == 1;
            g_variant_unref(reply);
        }
        ready.set_value();
        g_main_loop_run(loop_);
        g_dbus_connection_unregister_object(connection_, registration);
        g_dbus_node_info_unref(node);
        // Dispatches what is already pending without blocking, while the context is still this
        // thread's default.
        while (g_main_context_iteration(context_, FALSE)) {}
        g_main_context_pop_thread_default(context_);
    }

    GDBusConnection* connection_;
    std::optional<std::vector<std::string>> capabilities_;
    // Declared before loop_, whose initializer uses it.
    GMainContext* context_ = g_main_context_new();
    GMainLoop* loop_ = g_main_loop_new(context_, FALSE);
    std::thread thread_;
    bool owned_ = false;
    std::mutex mutex_;
    std::vector<Notified> notified_;
    std::uint32_t lastID_ = 0;
};

// Runs the executor until a response arrived or a safety limit passed (a
// failing test, not a timing check).
bool awaitResponses(ManualExecutor& executor, const std::vector<DesktopNotificationResponse>& responses,
                    std::size_t count) {
    // At 5 ms a round, 2000 rounds give up after about ten seconds at the earliest. The check
    // after runUntilIdle skips the sleep once the responses are there.
    for (int round = 0; round < 2'000 && responses.size() < count; ++round) {
        executor.runUntilIdle();
        if (responses.size() >= count) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return responses.size() >= count;
}

TEST(FreedesktopNotificationCenterTests, NotificationsReplaceByIdentifierAndClicksComeBackWithTheirInformation) {
    std::string reason;
    auto bus = testing::PrivateBus::start(reason);
    ASSERT_NE(bus, nullptr) << reason;
    ManualExecutor executor;
    FreedesktopNotificationCenter center({.busAddress = bus->address()}, executor);
    ASSERT_TRUE(center.connected());
    // The bus answers, but nobody holds the service name yet: looking reports denied, while adding
    // throws.
    EXPECT_EQ(center.authorization(), DesktopNotificationCenter::Authorization::denied);
    EXPECT_THROW(center.add({"tessory.offer.a", "Title", "Body", "tessory.offer", {}}), DesktopNotificationError);

    // Started after the center on purpose of the check below: the same center must now report
    // authorized, so it cannot have kept its earlier answer.
    FakeNotificationServer server(bus->address());
    ASSERT_TRUE(server.owned());
    EXPECT_EQ(center.authorization(), DesktopNotificationCenter::Authorization::authorized);
    EXPECT_TRUE(center.requestAuthorization());

    std::vector<DesktopNotificationResponse> responses;
    center.setResponseHandler([&](DesktopNotificationResponse response) { responses.push_back(std::move(response)); });
    center.add({"tessory.offer.catalog.tencent:a", "New free offer", "A", "tessory.offer", {{"offerID", "tencent:a"}}});
    center.add({"tessory.offer.deadline.tencent:b", "Deadline", "B", "tessory.offer", {{"offerID", "tencent:b"}}});
    // Repeats the first call's identifier with a new body. The server gave that one id 1, so this
    // call must arrive with replacesID 1, while the two before it arrive with 0.
    center.add({"tessory.offer.catalog.tencent:a", "New free offer", "A again", "tessory.offer", {{"offerID", "tencent:a"}}});
    const auto notified = server.notified();
    ASSERT_EQ(notified.size(), 3U);
    EXPECT_EQ(notified[0].replacesID, 0U);
    EXPECT_EQ(notified[1].replacesID, 0U);
    EXPECT_EQ(notified[2].replacesID, 1U); // the first one, replaced
    EXPECT_EQ(notified[2].body, "A again");
    EXPECT_EQ(notified[0].actions.front(), "default");
    EXPECT_TRUE(notified[0].suppressesSound);

    // Another action, an unknown id and an impostor's signal open nothing.
    server.invoke(2, "other");
    // The server has handed out only the ids 1 and 2.
    server.invoke(9, "default");
    // A second connection has its own unique name. Its signal equals the genuine click below in
    // path, interface, id and action, so only the sender can tell them apart.
    GDBusConnection* impostor = connectTo(bus->address());
    ASSERT_TRUE(g_dbus_connection_emit_signal(impostor, nullptr, "/org/freedesktop/Notifications",
                                              "org.freedesktop.Notifications", "ActionInvoked",
                                              g_variant_new("(us)", 2U, "default"), nullptr));
    g_dbus_connection_flush_sync(impostor, nullptr, nullptr);
    // The one valid click comes last. Had an earlier signal counted, there would be more than one
    // response, or the first would not belong to id 2, the offer tencent:b.
    server.invoke(2, "default");
    ASSERT_TRUE(awaitResponses(executor, responses, 1));
    // A round trip through the center's bus makes sure nothing else is on its way.
    EXPECT_EQ(center.authorization(), DesktopNotificationCenter::Authorization::authorized);
    executor.runUntilIdle();
    ASSERT_EQ(responses.size(), 1U);
    EXPECT_EQ(responses[0].category, "tessory.offer");
    EXPECT_EQ(responses[0].userInfo.at("offerID"), "tencent:b");
    g_dbus_connection_close_sync(impostor, nullptr, nullptr);
    g_object_unref(impostor);
}

// The first checks cover the escaping alone: an existing "&amp;" is escaped again to "&amp;amp;",
// so the reader sees the text as it was written, while quotes and non-ASCII text pass unchanged.
// The cases then check when a center applies it.
TEST(FreedesktopNotificationCenterTests, ABodyIsPlainTextForAServerThatReadsMarkup) {
    EXPECT_EQ(escapedNotificationBody("Q&A <img src=\"http://x/\"> a>b &amp;"),
              "Q&amp;A &lt;img src=\"http://x/\"&gt; a&gt;b &amp;amp;");
    EXPECT_EQ(escapedNotificationBody("新模型 · plain"), "新模型 · plain");
    struct Case {
        const char* what;
        std::optional<std::vector<std::string>> capabilities;
        const char* shown;
    };
    // A server that does not answer GetCapabilities is treated like one that reads markup. Only a
    // list without body-markup lets the body through unescaped.
    const std::vector<Case> cases{
        {"reads markup", std::vector<std::string>{"actions", "body", "body-markup"}, "&lt;b&gt;Free&lt;/b&gt; &amp; more"},
        {"does not tell", std::nullopt, "&lt;b&gt;Free&lt;/b&gt; &amp; more"},
        {"plain text only", std::vector<std::string>{"actions", "body"}, "<b>Free</b> & more"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string reason;
        // Each case has its own bus, since every server claims the same name, and its own center,
        // so no capabilities carry over.
        auto bus = testing::PrivateBus::start(reason);
        ASSERT_NE(bus, nullptr) << reason;
        ManualExecutor executor;
        FreedesktopNotificationCenter center({.busAddress = bus->address()}, executor);
        FakeNotificationServer server(bus->address(), c.capabilities);
        ASSERT_TRUE(server.owned());
        center.add({"tessory.offer.a", "<i>Title</i>", "<b>Free</b> & more", "tessory.offer", {}});
        const auto notified = server.notified();
        ASSERT_EQ(notified.size(), 1U);
        EXPECT_EQ(notified[0].body, c.shown);
        EXPECT_EQ(notified[0].summary, "<i>Title</i>") << "a summary is never markup";
    }
}

TEST(FreedesktopNotificationCenterTests, WithoutABusNothingIsShownAndNothingThrowsOnLooking) {
    ManualExecutor executor;
    // The constructor must get through a failed connection; the failure shows in connected() and
    // in the calls that need a server.
    FreedesktopNotificationCenter center({.busAddress = "unix:path=/nonexistent/tessory-bus"}, executor);
    EXPECT_FALSE(center.connected());
    EXPECT_EQ(center.authorization(), DesktopNotificationCenter::Authorization::denied);
    EXPECT_THROW(center.requestAuthorization(), DesktopNotificationError);
    EXPECT_THROW(center.add({"x", "t", "b", "c", {}}), DesktopNotificationError);
}

} // namespace
} // namespace tessory::platform
