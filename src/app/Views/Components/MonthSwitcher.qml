import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Purslet

// The previous/next month control with the month's title. `month` is the shown month (the
// first instant, seconds since 1970); stepping reports the new month through `moved`, and the
// owner writes it to the shared "selectedMonth" value, which flows back into `month`.
RowLayout {
    id: switcher
    property real month
    property HapticsPlayer haptics
    signal moved(real month)

    spacing: 12

    // With the focus on the switcher, Page Up and Page Down step the month (elsewhere they scroll).
    Keys.onPressed: (event) => {
        if (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))
            return
        if (event.key === Qt.Key_PageUp || event.key === Qt.Key_PageDown) {
            event.accepted = true
            switcher.shift(event.key === Qt.Key_PageUp ? -1 : 1)
        }
    }

    // One step of n months (no limits either way); the title slides in with a spring.
    function shift(n) {
        if (haptics)
            haptics.selection()
        const next = Formats.shiftedMonth(month, n)
        titleSlide.stop()
        title.offset = n > 0 ? 24 : -24
        titleSlide.start()
        moved(next)
    }

    TapButton {
        objectName: "previousMonthButton"
        implicitWidth: 34
        implicitHeight: 34
        text: L10n.t("Previous month")
        toolTip: text
        onClicked: switcher.shift(-1)
        background: Rectangle { radius: 17; color: Theme.fill; opacity: parent.pressed ? 0.6 : 1 }
        contentItem: Icon { name: "chevron.left"; size: Theme.subheadlineSize + 5; font.weight: Font.DemiBold }
    }

    Item {
        Layout.fillWidth: true
        implicitHeight: title.implicitHeight
        clip: true
        TitleText {
            id: title
            objectName: "monthTitle"
            property real offset: 0
            width: parent.width
            x: offset
            opacity: 1 - Math.min(1, Math.abs(offset) / 48)
            horizontalAlignment: Text.AlignHCenter
            text: Formats.monthTitle(switcher.month)
            elide: Text.ElideRight
            SpringAnimation on offset {
                id: titleSlide
                running: false
                to: 0
                spring: 4.5
                damping: 0.45
                epsilon: 0.25
            }
        }
    }

    TapButton {
        objectName: "nextMonthButton"
        implicitWidth: 34
        implicitHeight: 34
        text: L10n.t("Next month")
        toolTip: text
        onClicked: switcher.shift(1)
        background: Rectangle { radius: 17; color: Theme.fill; opacity: parent.pressed ? 0.6 : 1 }
        contentItem: Icon { name: "chevron.right"; size: Theme.subheadlineSize + 5; font.weight: Font.DemiBold }
    }
}
