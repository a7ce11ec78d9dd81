import QtQuick
import QtQuick.Layouts
import Purslet

// "Keyboard Shortcuts", shown in a sheet from the app's menu or Ctrl+?: every entry of the
// shortcut table, by section, with its keys. The list is text only: its scroller takes the
// focus and the arrows scroll it.
Item {
    id: view
    required property ShortcutTable table
    signal dismissed()

    function focusContent() { scroller.forceActiveFocus(Qt.TabFocusReason) }

    NavigationBar {
        id: bar
        inline: true
        title: L10n.t("Keyboard Shortcuts")
        backgroundColor: "transparent"
        anchors.top: parent.top
        trailing: BarButton {
            objectName: "shortcutsDoneButton"
            text: L10n.t("Done")
            prominent: true
            onClicked: view.dismissed()
        }
    }

    Flickable {
        id: scroller
        objectName: "shortcutsScroll"
        activeFocusOnTab: true
        Accessible.role: Accessible.List
        Accessible.name: L10n.t("Keyboard Shortcuts")
        Keys.onPressed: (event) => scrollerKeys.handle(event)
        KeyScroller { id: scrollerKeys; flickable: scroller }
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: sections.implicitHeight + 40
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: sections
            x: 16
            y: 12
            width: scroller.width - 32
            spacing: 24
            Repeater {
                model: view.table.sections
                GroupedSection {
                    id: section
                    required property var modelData
                    header: L10n.t(modelData.title)
                    Repeater {
                        model: section.modelData.entries
                        Item {
                            id: row
                            required property var modelData
                            readonly property string keysText: view.table.keyTexts(modelData).join(", ")
                            objectName: "shortcutRow"
                            width: parent ? parent.width : 0
                            implicitHeight: Math.max(44, rowLayout.implicitHeight + 16)
                            Accessible.role: Accessible.StaticText
                            Accessible.name: L10n.t(modelData.title) + ", " + keysText
                            RowLayout {
                                id: rowLayout
                                anchors.fill: parent
                                anchors.leftMargin: 16
                                anchors.rightMargin: 16
                                spacing: 12
                                BodyText {
                                    objectName: "shortcutTitle"
                                    Layout.fillWidth: true
                                    text: L10n.t(row.modelData.title)
                                    wrapMode: Text.Wrap
                                    Accessible.ignored: true
                                }
                                BodyText {
                                    objectName: "shortcutKeys"
                                    Layout.maximumWidth: rowLayout.width * 0.45
                                    horizontalAlignment: Text.AlignRight
                                    text: row.keysText
                                    wrapMode: Text.Wrap
                                    color: Theme.secondaryLabel
                                    font.family: Theme.fontFamily
                                    Accessible.ignored: true
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
