import QtQuick
import Purslet

// An amount as Money.display wrote it: semibold, never wrapped.
BodyText {
    font.weight: Font.DemiBold
    wrapMode: Text.NoWrap
}
