#pragma once
// Ends a GLib main loop that runs on another thread: an idle source attached
// to the loop's context quits it, so a loop that has not started running yet
// ends too (g_main_loop_quit alone would be lost then).

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

namespace tessory::platform {

void quitLoopOnItsThread(GMainContext* context, GMainLoop* loop);

} // namespace tessory::platform
