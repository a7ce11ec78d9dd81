import QtQuick
import Purslet

// A title or heading: headline size and weight, read as a heading with its text as its name.
BodyText {
    font.pixelSize: Theme.headlineSize
    font.weight: Font.DemiBold
    Accessible.role: Accessible.Heading
}
