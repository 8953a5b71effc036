// The workspace home page: the dashboard of module cards.
import QtQuick
import "../dashboard"

WorkspaceHome {}
