import QtQuick
import Purslet

// Body text, and the base of every other text of the interface: plain text (a name, a note or a
// file name is never read as markup) in the theme's font, body size and label colour, and read
// by assistive technology as what it shows. The type scale lives here and in its siblings
// (TitleText, CaptionText, MoneyText, EmojiText).
Text {
    textFormat: Text.PlainText
    font.family: Theme.fontFamily
    font.pixelSize: Theme.bodySize
    color: Theme.label
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
