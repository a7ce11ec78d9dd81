import QtQuick
import QtQuick.Layouts
import Purslet

// The header of one day's group: the day's title and the sum of that day's expenses.
Item {
    id: header
    required property string section
    property ExpenseListModel days
    // Bumped when the list says this day's title or total changed.
    property int revision: 0

    width: ListView.view ? ListView.view.width : implicitWidth
    implicitHeight: 40

    Connections {
        target: header.days
        function onDayChanged(key) {
            if (key === header.section)
                header.revision++
        }
    }

    RowLayout {
        x: 32
        width: parent.width - 64
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 7
        spacing: 8
        CaptionText {
            objectName: "dayTitle"
            Layout.fillWidth: true
            text: { header.revision; return header.days ? header.days.dayTitle(header.section) : "" }
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
        }
        CaptionText {
            objectName: "dayTotal"
            text: { header.revision; return header.days ? header.days.dayTotalText(header.section) : "" }
        }
    }
}
