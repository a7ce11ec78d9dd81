import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

ApplicationWindow {
    width: 390
    height: 844
    visible: true
    title: "Bare window"

    header: Label {
        text: "December 2026"
        font.pixelSize: 28
        font.bold: true
        padding: 16
    }

    ListView {
        anchors.fill: parent
        model: 12
        delegate: RowLayout {
            width: ListView.view.width
            height: 56
            spacing: 12
            Label {
                Layout.leftMargin: 16
                text: ["🍔", "🚗", "🏠", "🎬", "🛒", "💊"][index % 6]
                font.pixelSize: 24
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label { text: "Expense " + (index + 1) }
                Label { text: "A note"; opacity: 0.6; font.pixelSize: 12 }
            }
            Label {
                Layout.rightMargin: 16
                text: (index * 3.25 + 1).toFixed(2) + " €"
            }
        }
    }

    footer: TabBar {
        TabButton { text: "Expenses" }
        TabButton { text: "Analysis" }
        TabButton { text: "Settings" }
    }
}
