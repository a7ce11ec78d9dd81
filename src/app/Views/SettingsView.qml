import QtQuick
import QtQuick.Layouts
import Purslet

// Placeholder until the screen lands.
Item {
    id: screen
    required property AppEnvironment environment

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        NavigationBar { title: L10n.t("Settings"); Layout.fillWidth: true }
        Item { Layout.fillHeight: true }
    }
}
