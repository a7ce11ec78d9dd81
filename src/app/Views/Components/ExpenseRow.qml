import QtQuick
import QtQuick.Layouts
import Purslet

// One expense line: the category badge, the name over the note (one truncated line, only when
// the note is not empty), and the amount. With `columns` (a wide window) the line reads across
// instead: the name, the note and the amount each in a column of its own, the same width in every
// row, so a month's rows line up as a table; the amounts are right-aligned so their digits (the
// text font's figures are all one width) line up by place.
Item {
    id: row
    property string emoji
    property string name
    property string note
    property string amountText
    property color badgeColor
    property bool columns: false
    // A row that is not an expense yet (a planned one): its texts in the secondary colour, its
    // badge faded. Texts are never faded as a whole, which would take them under a readable
    // contrast.
    property bool dimmed: false
    // The columns' widths: the category's a share of the row, the amount's room for the largest
    // amount an expense may have ("1,000,000.00 €").
    readonly property real categoryColumnWidth: Math.round(Math.max(120, Math.min(240, width * 0.3)))
    readonly property real amountColumnWidth: 132
    readonly property real markWidth: 34

    implicitHeight: layout.implicitHeight + 6
    implicitWidth: layout.implicitWidth

    RowLayout {
        id: layout
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        Rectangle {
            objectName: "expenseBadge"
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            radius: 20
            opacity: row.dimmed ? 0.5 : 1
            color: Theme.withOpacity(row.badgeColor, 0.15)
            CategorySymbol {
                anchors.centerIn: parent
                text: row.emoji
                pixelSize: 19
                color: Theme.label
            }
        }

        // Stacked in a phone-width row, side by side in columns. Placed by hand: a grid layout
        // whose column count changes after its rows exist keeps them stacked.
        Item {
            id: texts
            Layout.fillWidth: true
            implicitHeight: row.columns ? Math.max(name.implicitHeight, note.implicitHeight)
                                        : name.implicitHeight + (note.visible ? 2 + note.implicitHeight : 0)
            implicitWidth: row.columns ? row.categoryColumnWidth + 12 + note.implicitWidth
                                       : Math.max(name.implicitWidth, note.implicitWidth)
            BodyText {
                id: name
                objectName: "expenseName"
                width: row.columns ? Math.min(row.categoryColumnWidth, texts.width) : texts.width
                y: row.columns ? Math.round((texts.height - height) / 2) : 0
                text: row.name
                color: row.dimmed ? Theme.secondaryLabel : Theme.label
                wrapMode: row.columns ? Text.NoWrap : Text.Wrap
                elide: row.columns ? Text.ElideRight : Text.ElideNone
                Accessible.ignored: true
            }
            CaptionText {
                id: note
                objectName: "expenseNote"
                // In columns the note's column stays, empty, so the amount keeps its place.
                visible: row.columns || row.note.length > 0
                x: row.columns ? row.categoryColumnWidth + 12 : 0
                y: row.columns ? Math.round((texts.height - height) / 2) : name.height + 2
                width: Math.max(0, texts.width - x)
                // One line: line breaks inside the note show as spaces, the rest is cut off.
                text: row.note.replace(/[\r\n\u2028\u2029]+/g, " ")
                maximumLineCount: 1
                elide: Text.ElideRight
                font.pixelSize: row.columns ? Theme.bodySize : Theme.captionSize
                Accessible.ignored: true
            }
        }

        // In columns, room before the amount for a mark the row may carry (a planned row's
        // repeat symbol), the same in every row so the amounts stay in line.
        Item {
            Layout.minimumWidth: row.columns ? row.markWidth : 8
            Layout.preferredWidth: row.columns ? row.markWidth : 8
        }

        MoneyText {
            objectName: "expenseAmount"
            Layout.preferredWidth: row.columns ? row.amountColumnWidth : implicitWidth
            Layout.minimumWidth: row.columns ? row.amountColumnWidth : implicitWidth
            horizontalAlignment: Text.AlignRight
            text: row.amountText
            color: row.dimmed ? Theme.secondaryLabel : Theme.label
            Accessible.ignored: true
        }
    }
}
