import QtQuick
import Purslet

// Secondary text beside or under other text: footnote size in the secondary label colour.
BodyText {
    font.pixelSize: Theme.footnoteSize
    color: Theme.secondaryLabel
}
