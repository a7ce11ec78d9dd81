import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Purslet

// The banner of a save that took a budget past 80% or 100% of its month: one line per budget,
// above the tab bar, gone after a few seconds or with its button.
Item {
    id: banner
    required property AppEnvironment environment
    readonly property bool shown: environment.budgets.warningText.length > 0

    objectName: "budgetWarningBanner"
    x: 16
    width: parent ? parent.width - 32 : implicitWidth
    z: 10
    implicitHeight: box.implicitHeight
    height: implicitHeight
    opacity: shown ? 1 : 0
    visible: opacity > 0
    Behavior on opacity { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }

    Rectangle {
        id: box
        width: parent.width
        implicitHeight: row.implicitHeight + 24
        radius: 14
        color: Qt.rgba(Theme.material.r, Theme.material.g, Theme.material.b, 1)
        border.width: 1
        border.color: Theme.warning

        RowLayout {
            id: row
            x: 16
            width: parent.width - 32
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            BodyText {
                objectName: "budgetWarningText"
                Layout.fillWidth: true
                text: banner.environment.budgets.warningText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.subheadlineSize
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
            TapButton {
                id: closeButton
                objectName: "budgetWarningCloseButton"
                text: L10n.t("Close")
                enabled: banner.shown
                onClicked: banner.environment.budgets.dismissWarning()
                background: Item {}
                contentItem: BodyText {
                    text: closeButton.text
                    font.pixelSize: Theme.subheadlineSize
                    font.weight: Font.DemiBold
                    color: Theme.accent
                    Accessible.ignored: true
                }
            }
        }
    }
}
