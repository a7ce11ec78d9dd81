import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Purslet

// One expense a search found: the category's badge and name over the note (all its lines, as
// stored), the day and the amount. A tap, Enter or Space opens it for editing; Up and Down move
// to the neighbouring results.
TapButton {
    id: result
    required property int index
    required property var expenseId
    required property real date
    required property string emoji
    required property string name
    required property string note
    required property string amountText
    required property color badgeColor
    required property string dayText
    signal moveRequested(int index, int step)
    signal escapeRequested()

    objectName: "searchResultRow"
    width: ListView.view ? ListView.view.width : implicitWidth
    implicitHeight: layout.implicitHeight + 16
    text: [amountText, name, dayText, note.replace(/[\r\n\u2028\u2029]+/g, " ")]
          .filter(part => part.length > 0).join(", ")
    Accessible.role: Accessible.ListItem
    focusRing.outset: -1
    // The results are one Tab stop (the current one, else the first); Up and Down move inside,
    // Home and End go to the first and the last.
    rovingTab: true
    tabGroup: ListView.view
    tabStop: ListView.isCurrentItem || (ListView.view !== null && ListView.view.currentIndex < 0 && index === 0)
    Keys.onPressed: (event) => {
        if ((event.key === Qt.Key_Home || event.key === Qt.Key_End) && ListView.view) {
            event.accepted = true
            result.moveRequested(result.index, event.key === Qt.Key_Home ? -result.index
                                                                         : ListView.view.count - 1 - result.index)
        }
    }
    Keys.onUpPressed: (event) => { event.accepted = true; result.moveRequested(result.index, -1) }
    Keys.onDownPressed: (event) => { event.accepted = true; result.moveRequested(result.index, 1) }
    // Escape closes the search from a result as it does from the field.
    Keys.onEscapePressed: (event) => { event.accepted = true; result.escapeRequested() }

    background: Item {
        Rectangle {
            x: 16
            width: parent.width - 32
            height: parent.height
            radius: 10
            color: result.pressed ? Theme.fill : Theme.card
        }
    }

    contentItem: Item {
        RowLayout {
            id: layout
            x: 32
            width: parent.width - 64
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12

            Rectangle {
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
                Layout.alignment: Qt.AlignTop
                radius: 20
                color: Theme.withOpacity(result.badgeColor, 0.15)
                EmojiText {
                    anchors.centerIn: parent
                    text: result.emoji
                    font.pixelSize: 19
                    Accessible.ignored: true
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                BodyText {
                    objectName: "searchResultName"
                    Layout.fillWidth: true
                    text: result.name
                    wrapMode: Text.Wrap
                    Accessible.ignored: true
                }
                CaptionText {
                    objectName: "searchResultNote"
                    visible: result.note.length > 0
                    Layout.fillWidth: true
                    // Every line of the note, as it was typed.
                    text: result.note
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.captionSize
                    Accessible.ignored: true
                }
            }

            Item { Layout.minimumWidth: 8; Layout.preferredWidth: 8 }

            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                spacing: 2
                MoneyText {
                    objectName: "searchResultAmount"
                    Layout.alignment: Qt.AlignRight
                    text: result.amountText
                    Accessible.ignored: true
                }
                CaptionText {
                    objectName: "searchResultDay"
                    Layout.alignment: Qt.AlignRight
                    text: result.dayText
                    Accessible.ignored: true
                }
            }
        }
    }
}
