// The ChatGPT plug-in's one glyph, wherever the plug-in is named by it (the
// plugins module, the unified card's plug-in toggle, the plugins page's
// title): the catalogue's puzzle piece in the primary foreground, whatever
// icon colour the user chose, at `size` square. Not spoken: its control or
// its title says what it stands for.
import QtQuick

ShellIcon {
    id: glyph
    property real size: 16
    width: size
    height: size
    role: "puzzle"
    color: "white"
    preserveForeground: true
    Accessible.ignored: true
}
