/*
 * Hands the quit request to the loop's own context as a one-shot idle source.
 */
#include "TessoryPlatform/dbus/GLibLoopQuit.hpp"

#include <glib.h>

namespace tessory::platform {

void quitLoopOnItsThread(GMainContext* context, GMainLoop* loop) {
    GSource* quit = g_idle_source_new();
    // The source takes no reference on the loop, which must outlive it.
    g_source_set_callback(
        quit,
        [](gpointer data) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(data));
            return G_SOURCE_REMOVE;
        },
        loop, nullptr);
    g_source_attach(quit, context);
    g_source_unref(quit);
}

} // namespace tessory::platform
