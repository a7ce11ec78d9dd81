import QtQuick
import QtQuick.Controls.Basic
import Purslet

// The short busy indicator a screen shows in place of what it cannot show yet (records still
// being read). It only shows: it takes no focus and no input, so the keyboard passes it by.
BusyIndicator {
    running: visible
    focusPolicy: Qt.NoFocus
    activeFocusOnTab: false
    hoverEnabled: false
    // The Basic style draws its dots in the palette's dark colour, black on the dark theme.
    palette.dark: Theme.secondaryLabel
    implicitWidth: 32
    implicitHeight: 32
    Accessible.name: L10n.t("Loading…")
}
