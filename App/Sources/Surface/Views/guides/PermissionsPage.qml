// The "permissions" page of the shell: the permission guide.
import QtQuick
import "../guides"

WorkspacePermissionGuide {}
