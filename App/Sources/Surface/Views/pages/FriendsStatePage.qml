// The friends page's state, a component of its own so that the page
// frame loads and measures it anew when the other page was shown before.
import QtQuick

SocialStatePage {}
