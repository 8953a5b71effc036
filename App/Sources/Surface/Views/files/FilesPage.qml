// The "files" page of the shell: the staging page.
import QtQuick
import "../files"

WorkspaceFileStagingPage {}
