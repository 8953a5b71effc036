// The settings page: the settings console, as the page frame draws a page.
import QtQuick
import "../settings"

SettingsConsole {}
