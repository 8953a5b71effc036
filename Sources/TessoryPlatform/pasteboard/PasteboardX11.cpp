/*
 * Reads and serves the X11 clipboard from one thread that owns the xcb connection. Public reads
 * and writes become jobs in a mutex-guarded queue, and the caller blocks on a future until the
 * loop has run its job. A read sends a conversion request and then pumps events itself until the
 * owner's answer lands in shared fields, so requests from other clients are still served while it
 * waits. Owner notices raise an atomic count and a flag; the listeners run later on the same
 * thread, after the current batch of jobs.
 */
#include "TessoryPlatform/pasteboard/PasteboardX11.hpp"

#include "TessoryPlatform/pasteboard/PasteboardText.hpp"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace tessory::platform {

namespace {

using X11Clock = std::chrono::steady_clock;
using Code = PasteboardError::Case;

template <class Reply>
struct ReplyFree {
    // xcb hands out replies from malloc, so they must go back through free, not delete.
    void operator()(Reply* reply) const noexcept { std::free(reply); }
};
template <class Reply>
using ReplyPointer = std::unique_ptr<Reply, ReplyFree<Reply>>;

// What this process offers while it owns the selection.
struct Offer {
    std::string text;
    // When set, TARGETS also lists the password manager hint, and a request for that hint is
    // answered with "secret".
    bool concealed = false;
};

} // namespace

// Fields with neither a mutex nor an atomic type are filled by open() before the thread starts;
// after that only the loop thread changes them.
struct PasteboardX11::Loop {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = XCB_NONE;
    // The server assigns extension event numbers at run time, so dispatch() adds the notice's
    // offset to this base.
    std::uint8_t xfixesFirstEvent = 0;
    std::chrono::milliseconds answerTimeout;
    // Computed by open() from a request length in four-byte units: 65535 units would give 262140 -
    // 64 = 262076 bytes.
    std::size_t maximumPropertyBytes = 0;

    // Serves both directions: intern() looks up by name and atomName() scans by value, and both
    // add what they learn. std::less<> allows a lookup by string_view without building a string.
    std::map<std::string, xcb_atom_t, std::less<>> atoms;
    xcb_atom_t clipboard = XCB_NONE;
    xcb_atom_t targets = XCB_NONE;
    xcb_atom_t timestamp = XCB_NONE;
    xcb_atom_t incr = XCB_NONE;
    xcb_atom_t utf8 = XCB_NONE;
    // The property on our own window that owners write into. There is only one, so two transfers
    // must not overlap; running every read on the loop thread ensures that.
    xcb_atom_t transfer = XCB_NONE;

    // Atomic because changeCount() reads it from the caller's thread without posting a job.
    std::atomic<std::int64_t> changeCount{0};
    // Told of each change of the owner, on this loop's thread; held while it runs.
    std::mutex listenerMutex;
    // The listener must not call setChangeListener() on the same object, since the mutex is not
    // recursive.
    std::function<void()> listener;
    std::mutex contentMutex;
    ContentListener contentListener;
    // A change of owner was heard and not yet handed on (loop thread only):
    // it is handed on between jobs, never inside another read's wait.
    bool changeHeard = false;
    std::optional<Offer> offer; // loop thread only
    xcb_timestamp_t ownedSince = XCB_CURRENT_TIME;

    // Work posted to the loop thread.
    int wakeFd = -1;
    std::mutex jobsMutex;
    std::deque<std::function<void()>> jobs;
    // Guarded by jobsMutex; once it is true, call() refuses new work.
    bool stopping = false;
    std::thread thread;

    // Events a waiting job looks for (loop thread only).
    std::optional<xcb_selection_notify_event_t> selectionNotify;
    // The change count when the last answer of an owner came: an owner change
    // the server made before the answer was sent is heard before it.
    std::int64_t answeredAt = 0;
    bool transferPropertyNew = false;
    // The owner named by the latest notice, XCB_NONE when the clipboard lost its owner. write()
    // empties it so that a fresh notice can be told from an old one.
    std::optional<xcb_window_t> lastOwner;

    // Also runs when open() threw halfway, hence the checks for a thread, connection and
    // descriptor that may not exist. The join must come before the disconnect, because the thread
    // uses the connection until run() returns.
    ~Loop() {
        {
            std::lock_guard lock(jobsMutex);
            stopping = true;
        }
        wake();
        if (thread.joinable()) thread.join();
        if (connection != nullptr) xcb_disconnect(connection);
        if (wakeFd >= 0) ::close(wakeFd);
    }

    // An eventfd adds writes into one counter, so several wakes may merge into one. That loses
    // nothing, because run() takes the whole queue each time.
    void wake() const noexcept {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wakeFd, &one, sizeof one);
    }

    xcb_atom_t intern(std::string_view name) {
        if (const auto found = atoms.find(name); found != atoms.end()) return found->second;
        // The 0 is only_if_exists: the server creates the atom when it does not know the name. A
        // new name costs a round trip, a cached one none.
        const auto cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data());
        ReplyPointer<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
        if (!reply) throw PasteboardError(Code::unavailable, "pasteboard: cannot intern an atom");
        atoms.emplace(std::string(name), reply->atom);
        return reply->atom;
    }

    std::string atomName(xcb_atom_t atom) {
        for (const auto& [name, value] : atoms) {
            if (value == atom) return name;
        }
        ReplyPointer<xcb_get_atom_name_reply_t> reply(
            xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr));
        // An atom the server cannot name gives an empty string, which listTypes() leaves out, and
        // is not cached.
        if (!reply) return {};
        // The name in the reply has no terminating NUL, so its length must be passed along.
        std::string name(xcb_get_atom_name_name(reply.get()),
                         static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
        atoms.emplace(name, atom);
        return name;
    }

    void open(const Options& options) {
        int screenNumber = 0;
        connection = xcb_connect(options.display ? options.display->c_str() : nullptr, &screenNumber);
        // xcb_connect reports failure through the error state of the object it returns, which
        // still has to be disconnected; ~Loop does that.
        if (connection == nullptr || xcb_connection_has_error(connection) != 0) {
            throw PasteboardError(Code::unavailable, "pasteboard: cannot open the X display");
        }
        const xcb_setup_t* setup = xcb_get_setup(connection);
        auto screens = xcb_setup_roots_iterator(setup);
        // xcb offers the screens only as a list to step through: a display of ":0.1" gives screen
        // number 1, so one step.
        for (int index = 0; index < screenNumber && screens.rem > 0; ++index) xcb_screen_next(&screens);
        if (screens.rem == 0) throw PasteboardError(Code::unavailable, "pasteboard: no X screen");
        const xcb_screen_t* screen = screens.data;

        const auto* extension = xcb_get_extension_data(connection, &xcb_xfixes_id);
        if (extension == nullptr || extension->present == 0) {
            throw PasteboardError(Code::unavailable, "pasteboard: the X server has no XFixes");
        }
        xfixesFirstEvent = extension->first_event;
        // XFixes expects a client to negotiate the version before it sends other XFixes requests.
        ReplyPointer<xcb_xfixes_query_version_reply_t> version(
            xcb_xfixes_query_version_reply(connection, xcb_xfixes_query_version(connection, 5, 0), nullptr));
        if (!version) throw PasteboardError(Code::unavailable, "pasteboard: XFixes does not answer");

        window = xcb_generate_id(connection);
        const std::uint32_t eventMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // The window is never mapped. It acts as requestor, as selection owner and as the place of
        // the transfer property; without the property-change mask, the pieces of an INCR transfer
        // would arrive unnoticed.
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &eventMask);
        clipboard = intern("CLIPBOARD");
        targets = intern("TARGETS");
        timestamp = intern("TIMESTAMP");
        incr = intern("INCR");
        utf8 = intern("UTF8_STRING");
        transfer = intern("TESSORY_CLIPBOARD_TRANSFER");
        // Interned up front so that answer() finds its names in the cache and needs no round trip
        // while another client waits.
        for (const auto name : {"text/plain", "text/plain;charset=utf-8", "x-kde-passwordManagerHint", "ATOM"}) {
            intern(name);
        }
        // The two further masks report an owner whose window or connection went away, so losing
        // the content counts as a change too.
        xcb_xfixes_select_selection_input(connection, window, clipboard,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        // Room for a property in one request, less the request's own header.
        maximumPropertyBytes = static_cast<std::size_t>(xcb_get_maximum_request_length(connection)) * 4 - 64;
        xcb_flush(connection);
        if (xcb_connection_has_error(connection) != 0) {
            throw PasteboardError(Code::unavailable, "pasteboard: the X connection failed");
        }

        wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wakeFd < 0) throw PasteboardError(Code::unavailable, "pasteboard: no event descriptor");
        answerTimeout = options.answerTimeout;
        // Started last, so the loop sees every field set, and a throw further up leaves no thread
        // behind.
        thread = std::thread([this] { run(); });
    }

    // Runs `job` on the loop thread and hands back its result or exception.
    template <class Result>
    Result call(std::function<Result()> job) {
        // std::function needs a copyable target and packaged_task can only be moved, so the task
        // is shared. An exception from the job is stored in the future and thrown again by get().
        // Never call this from the loop thread, for example in a listener: it would wait for
        // itself.
        auto task = std::make_shared<std::packaged_task<Result()>>(std::move(job));
        auto future = task->get_future();
        {
            std::lock_guard lock(jobsMutex);
            // Checked under the same lock as the push, so no job can slip in after run() has
            // emptied the queue for the last time and leave its caller waiting forever.
            if (stopping) throw PasteboardError(Code::unavailable, "pasteboard: closed");
            jobs.emplace_back([task] { (*task)(); });
        }
        wake();
        return future.get();
    }

    void run() {
        for (;;) {
            std::deque<std::function<void()>> ready;
            {
                std::lock_guard lock(jobsMutex);
                if (stopping) break;
                // Taking the whole batch out lets the jobs run without the lock, so other threads
                // can keep posting.
                ready.swap(jobs);
            }
            for (auto& job : ready) job();
            drainEvents();
            while (changeHeard && xcb_connection_has_error(connection) == 0) {
                // Cleared before the call, because the content listener may read and so hear
                // another change; that one then gets a round of its own. Several changes heard
                // together are handed on once.
                changeHeard = false;
                handOnChange();
                drainEvents();
            }
            if (xcb_connection_has_error(connection) != 0) break;
            {
                // A wait inside a read takes the wake-up of work posted meanwhile.
                std::lock_guard lock(jobsMutex);
                if (!jobs.empty() || stopping) continue;
            }
            waitReadable(std::chrono::milliseconds(-1));
        }
        // Jobs posted after the end are answered as unavailable.
        std::lock_guard lock(jobsMutex);
        stopping = true;
        // Each job left in the queue is still run, so that its future gets a value or an
        // exception.
        for (auto& job : jobs) job();
        jobs.clear();
    }

    // Waits for X events or posted work; a negative time waits without bound.
    void waitReadable(std::chrono::milliseconds timeout) {
        pollfd descriptors[2] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int result = ::poll(descriptors, 2, timeout.count() < 0 ? -1 : static_cast<int>(timeout.count()));
        if (result > 0 && (descriptors[1].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            // Reading resets the eventfd to zero; otherwise every later poll would return at once.
            [[maybe_unused]] const auto read = ::read(wakeFd, &count, sizeof count);
        }
    }

    void drainEvents() {
        // A null event means an empty queue or a failed connection, so callers check the
        // connection error afterwards.
        while (auto* event = xcb_poll_for_event(connection)) {
            dispatch(event);
            std::free(event);
        }
        xcb_flush(connection);
    }

    // Pumps events until `done` holds or the answer time passes.
    bool pumpUntil(const std::function<bool()>& done) {
        // The deadline is fixed once per call, so a stream of unrelated events cannot stretch the
        // wait.
        const auto deadline = X11Clock::now() + answerTimeout;
        for (;;) {
            // Drain before polling: xcb may have taken events off the socket while it fetched a
            // reply, and poll() would not report those.
            drainEvents();
            if (done()) return true;
            if (xcb_connection_has_error(connection) != 0) {
                throw PasteboardError(Code::unavailable, "pasteboard: the X connection failed");
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - X11Clock::now());
            if (left.count() <= 0) return false;
            // The cast rounds down, so 2.7 ms left becomes 2 and is polled as 3. Without the extra
            // millisecond the loop could wake just short of the deadline.
            waitReadable(left + std::chrono::milliseconds(1));
        }
    }

    void dispatch(xcb_generic_event_t* event) {
        // The top bit marks events sent by another client with SendEvent, as an owner's
        // SelectionNotify is; masking it makes both kinds compare equal.
        const auto type = static_cast<std::uint8_t>(event->response_type & 0x7F);
        if (type == xfixesFirstEvent + XCB_XFIXES_SELECTION_NOTIFY) {
            const auto* notice = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event);
            if (notice->selection == clipboard) {
                lastOwner = notice->owner;
                changeCount.fetch_add(1);
                changeHeard = true;
            }
            return;
        }
        switch (type) {
        case XCB_SELECTION_NOTIFY:
            // Copied, because drainEvents() frees the event after dispatch.
            selectionNotify = *reinterpret_cast<xcb_selection_notify_event_t*>(event);
            answeredAt = changeCount.load();
            break;
        case XCB_PROPERTY_NOTIFY: {
            const auto* notice = reinterpret_cast<xcb_property_notify_event_t*>(event);
            // Our own deletes raise this event too, with a different state, and must not pass for
            // a new piece.
            if (notice->window == window && notice->atom == transfer && notice->state == XCB_PROPERTY_NEW_VALUE) {
                transferPropertyNew = true;
            }
            break;
        }
        case XCB_SELECTION_REQUEST:
            answer(*reinterpret_cast<xcb_selection_request_event_t*>(event));
            break;
        case XCB_SELECTION_CLEAR:
            // Another client took the clipboard; without an offer, answer() refuses whatever
            // requests still come.
            if (reinterpret_cast<xcb_selection_clear_event_t*>(event)->selection == clipboard) offer.reset();
            break;
        default:
            break;
        }
    }

    void answer(const xcb_selection_request_event_t& request) {
        // By the ICCCM, an old client may name no property, and the target atom then serves as its
        // name.
        xcb_atom_t property = request.property == XCB_NONE ? request.target : request.property;
        const bool ours = offer && request.selection == clipboard && request.owner == window;
        bool served = false;
        if (ours) {
            const auto plain = intern("text/plain");
            const auto plainUtf8 = intern("text/plain;charset=utf-8");
            const auto hint = intern("x-kde-passwordManagerHint");
            if (request.target == targets) {
                std::vector<xcb_atom_t> offered{targets, timestamp, utf8, plain, plainUtf8};
                if (offer->concealed) offered.push_back(hint);
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                                    static_cast<std::uint32_t>(offered.size()), offered.data());
                served = true;
            } else if (request.target == timestamp) {
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                    XCB_ATOM_INTEGER, 32, 1, &ownedSince);
                served = true;
            } else if ((request.target == utf8 || request.target == plain || request.target == plainUtf8) &&
                       offer->text.size() <= maximumPropertyBytes) {
                // A text over maximumPropertyBytes misses this branch and is refused, since a
                // value is sent here in one property only.
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property, request.target, 8,
                                    static_cast<std::uint32_t>(offer->text.size()), offer->text.data());
                served = true;
            } else if (request.target == hint && offer->concealed) {
                static constexpr std::string_view secret = "secret";
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property, utf8, 8,
                                    static_cast<std::uint32_t>(secret.size()), secret.data());
                served = true;
            }
        }
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        // XCB_NONE tells the requestor it was refused. The notice goes out in either case, after
        // the property is written, so the requestor neither waits in vain nor reads too early.
        notify.property = served ? property : XCB_NONE;
        xcb_send_event(connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
        xcb_flush(connection);
    }

    // Asks the owner for `target` into our transfer property; none when the
    // owner refuses or nobody owns the selection.
    std::optional<std::string> convert(xcb_atom_t target, std::size_t limitBytes, bool& truncated) {
        truncated = false;
        // Removes what an earlier transfer may have left, so that it cannot be read as this
        // answer.
        xcb_delete_property(connection, window, transfer);
        selectionNotify.reset();
        xcb_convert_selection(connection, window, clipboard, target, transfer, XCB_CURRENT_TIME);
        xcb_flush(connection);
        // An answer for a different target, such as a late one after a time-out, is passed over.
        const bool answered = pumpUntil([&] { return selectionNotify && selectionNotify->target == target; });
        if (!answered) throw PasteboardError(Code::timedOut, "pasteboard: the owner did not answer");
        if (selectionNotify->property == XCB_NONE) return std::nullopt;

        // One read of at most the limit plus one byte tells a text over the limit.
        const auto words = static_cast<std::uint32_t>(std::min<std::size_t>(limitBytes / 4 + 1, UINT32_MAX));
        // Lengths count four-byte units: a limit of 10 asks for 10 / 4 + 1 = 3, so up to 12 bytes.
        // The read must not delete the property, because under INCR the delete is what starts the
        // transfer.
        ReplyPointer<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, transfer, XCB_GET_PROPERTY_TYPE_ANY, 0, words),
            nullptr));
        if (!reply) throw PasteboardError(Code::unavailable, "pasteboard: the transfer cannot be read");
        if (reply->type == incr) return receiveIncrements(limitBytes, truncated);
        std::string bytes(static_cast<const char*>(xcb_get_property_value(reply.get())),
                          static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
        // Both tests are needed. With a limit of 10, a 13-byte text leaves one byte after the 12
        // read, while an 11-byte text leaves none and shows only by its size.
        truncated = reply->bytes_after > 0 || bytes.size() > limitBytes;
        xcb_delete_property(connection, window, transfer);
        xcb_flush(connection);
        // The string is present but empty here, so callers must look at `truncated` before the
        // value.
        if (truncated) return std::string();
        return bytes;
    }

    // The owner sends the value in pieces, each after we delete the last one;
    // an empty piece ends it. Past the limit we stop taking pieces.
    std::optional<std::string> receiveIncrements(std::size_t limitBytes, bool& truncated) {
        std::string bytes;
        for (;;) {
            // Cleared before the delete, since the owner may send the next piece as soon as it
            // sees the property gone. The first pass deletes the INCR marker itself, which tells
            // the owner to begin.
            transferPropertyNew = false;
            xcb_delete_property(connection, window, transfer);
            xcb_flush(connection);
            if (!pumpUntil([&] { return transferPropertyNew; })) {
                throw PasteboardError(Code::timedOut, "pasteboard: the owner stopped sending");
            }
            ReplyPointer<xcb_get_property_reply_t> piece(xcb_get_property_reply(
                connection,
                xcb_get_property(connection, 0, window, transfer, XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
                nullptr));
            if (!piece) throw PasteboardError(Code::unavailable, "pasteboard: the transfer cannot be read");
            const auto length = static_cast<std::size_t>(xcb_get_property_value_length(piece.get()));
            if (length == 0) break;
            // Tested before appending, so `bytes` never outgrows the limit. Reaching it exactly is
            // allowed: with a limit of 100, 60 + 40 passes and 60 + 41 stops.
            if (bytes.size() + length > limitBytes) {
                truncated = true;
                xcb_delete_property(connection, window, transfer);
                xcb_flush(connection);
                return std::string();
            }
            bytes.append(static_cast<const char*>(xcb_get_property_value(piece.get())), length);
        }
        xcb_delete_property(connection, window, transfer);
        xcb_flush(connection);
        return bytes;
    }

    // The owner's content is offered to the content listener while the owner
    // still has the clipboard (the next copy would end it), then the change
    // listener is told. Our own writes are not offered.
    void handOnChange() {
        // Taken before the content is read. If this is 5 and answeredChangeCount() later gives 6,
        // the clipboard changed before that answer came.
        const auto count = changeCount.load();
        if (lastOwner && *lastOwner != XCB_NONE && *lastOwner != window) {
            // Calls the loop's own methods directly, because going through call() would wait for
            // this very thread. The object lives on the stack, so a listener must not keep it
            // after returning.
            struct OwnerContent final : PasteboardContent {
                explicit OwnerContent(Loop& loop) : loop(loop) {}
                std::vector<std::string> types() override { return loop.listTypes(); }
                PasteboardText text(std::string_view type, std::size_t limitBytes) override {
                    return loop.readText(type, limitBytes);
                }
                std::int64_t answeredChangeCount() override { return loop.answeredAt; }
                Loop& loop;
            } content(*this);
            std::lock_guard lock(contentMutex);
            if (contentListener) {
                try {
                    contentListener(count, content);
                } catch (const PasteboardError&) {
                    // An owner that did not answer: the caller reads it again or not at all.
                }
            }
        }
        std::lock_guard lock(listenerMutex);
        // Runs for our own writes and for a lost owner as well. An exception leaving it would
        // leave the thread function and end the process.
        if (listener) listener();
    }

    PasteboardText readText(std::string_view type, std::size_t limitBytes) {
        bool truncated = false;
        auto bytes = convert(intern(type), limitBytes, truncated);
        // Tested first, because a truncated transfer returns an empty string that would otherwise
        // read as a real, empty text.
        if (truncated) return PasteboardText{PasteboardText::Status::tooLarge, {}};
        if (!bytes) return PasteboardText{};
        return pasteboardTextOf(std::move(*bytes), limitBytes);
    }

    std::vector<std::string> listTypes() {
        bool truncated = false;
        const auto list = convert(targets, 64 * 1024, truncated);
        if (!list || truncated) return {};
        std::vector<std::string> names;
        // The division drops a trailing partial atom: 10 bytes hold two atoms of four.
        const auto count = list->size() / sizeof(xcb_atom_t);
        for (std::size_t index = 0; index < count; ++index) {
            xcb_atom_t atom = XCB_NONE;
            // Copied out because the string's bytes are not atom objects to be read through a cast
            // pointer.
            std::memcpy(&atom, list->data() + index * sizeof atom, sizeof atom);
            auto name = atomName(atom);
            if (!name.empty()) names.push_back(std::move(name));
        }
        // The hint counts only with the value "secret"; a hint that cannot be
        // read is kept, so the copy stays out of the history.
        const auto hint = std::find(names.begin(), names.end(), "x-kde-passwordManagerHint");
        if (hint != names.end()) {
            bool hintTruncated = false;
            std::optional<std::string> value;
            try {
                value = convert(intern("x-kde-passwordManagerHint"), 64, hintTruncated);
            } catch (const PasteboardError&) {
            }
            // A readable value such as "0" removes the hint; a refusal, a time-out or a value over
            // 64 bytes keeps it.
            if (value && !hintTruncated && *value != "secret") names.erase(hint);
        }
        return names;
    }

    PasteboardWrite write(std::string text, bool concealed) {
        PasteboardWrite result;
        // Set before the selection is claimed, so that a request arriving right after the claim
        // finds its text.
        offer = Offer{std::move(text), concealed};
        ownedSince = XCB_CURRENT_TIME;
        lastOwner.reset();
        const auto before = changeCount.load();
        xcb_set_selection_owner(connection, window, clipboard, XCB_CURRENT_TIME);
        // Setting the owner has no reply of its own, so the server is asked who owns the clipboard
        // now.
        ReplyPointer<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, clipboard), nullptr));
        if (!owner || owner->owner != window) {
            offer.reset();
            result.preparedChangeCount = result.observedChangeCount = changeCount.load();
            return result;
        }
        // Our own notice moves the count: that count is the write's.
        pumpUntil([&] { return lastOwner.has_value() && changeCount.load() > before; });
        // The latest notice may already name another client that copied right after us.
        result.written = lastOwner == window;
        result.preparedChangeCount = changeCount.load();
        // A change heard in this last drain makes the observed count exceed the prepared one, for
        // example 8 against 7, which tells the caller that the clipboard moved on.
        drainEvents();
        result.observedChangeCount = changeCount.load();
        return result;
    }
};

PasteboardX11::PasteboardX11(Options options) : loop_(std::make_unique<Loop>()) { loop_->open(options); }

// Defined here, where Loop is a complete type, as unique_ptr needs for deleting it.
PasteboardX11::~PasteboardX11() = default;

std::int64_t PasteboardX11::changeCount() { return loop_->changeCount.load(); }

void PasteboardX11::setChangeListener(std::function<void()> listener) {
    std::lock_guard lock(loop_->listenerMutex);
    loop_->listener = std::move(listener);
}

std::vector<std::string> PasteboardX11::types() {
    return loop_->call<std::vector<std::string>>([this] { return loop_->listTypes(); });
}

PasteboardText PasteboardX11::text(std::string_view type, std::size_t limitBytes) {
    return loop_->call<PasteboardText>(
        [this, name = std::string(type), limitBytes] { return loop_->readText(name, limitBytes); });
}

void PasteboardX11::setContentListener(ContentListener listener) {
    // Waits for a content listener that is running, which may itself be waiting for an owner's
    // answer.
    std::lock_guard lock(loop_->contentMutex);
    loop_->contentListener = std::move(listener);
}

PasteboardWrite PasteboardX11::writeText(std::string text, const PasteboardWriteOptions& options) {
    // The lambda is mutable so that it can move the text into write(); that works because a job
    // runs once.
    return loop_->call<PasteboardWrite>(
        [this, text = std::move(text), concealed = options.concealed]() mutable {
            return loop_->write(std::move(text), concealed);
        });
}

} // namespace tessory::platform
