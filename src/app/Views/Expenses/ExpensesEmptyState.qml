import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Purslet

// What an empty month shows: the tray, "No expenses yet", a hint and the add button.
ColumnLayout {
    id: empty
    signal addRequested()
    spacing: 8

    Icon {
        Layout.alignment: Qt.AlignHCenter
        Layout.bottomMargin: 4
        name: "tray"
        size: 52
        color: Theme.secondaryLabel
    }
    TitleText {
        objectName: "emptyTitle"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: L10n.t("No expenses yet")
        font.pixelSize: Theme.title3Size + 2
        font.weight: Font.Bold
    }
    CaptionText {
        objectName: "emptyMessage"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: L10n.t("Add your first expense for this month.")
        font.pixelSize: Theme.subheadlineSize
    }
    TapButton {
        id: addButton
        objectName: "addExpenseEmptyButton"
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 8
        Layout.maximumWidth: empty.width
        text: L10n.t("Add expense")
        implicitHeight: Math.max(36, label.implicitHeight + 16)
        implicitWidth: label.implicitWidth + 32
        onClicked: empty.addRequested()
        background: Rectangle {
            radius: height / 2
            color: Theme.withOpacity(Theme.accent, addButton.pressed ? 0.25 : 0.15)
        }
        contentItem: BodyText {
            id: label
            text: addButton.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
            font.pixelSize: Theme.subheadlineSize
            font.weight: Font.DemiBold
            color: Theme.accent
            Accessible.ignored: true
        }
    }
}
