import QtQuick
import Purslet

// A category's emoji, drawn from the colour emoji font (the text fonts hold black-and-white
// forms of some of them).
BodyText {
    font.family: Theme.emojiFontFamily
}
