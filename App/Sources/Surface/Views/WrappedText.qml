// A text laid out on as many lines as it needs whose Chinese words stay
// whole: it draws `plainText` with the break marks the model puts between
// the characters of each word (TextBreaks, as the tips have it), and is
// read out as `plainText` itself. A Text takes no mouse selection, so the
// invisible marks never reach the X selection.
import QtQuick
import Tessory.Help 1.0

Text {
    // The text as it reads.
    property string plainText: ""
    text: HelpTipRules.wordsKeptWhole(plainText)
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    Accessible.name: plainText
}
