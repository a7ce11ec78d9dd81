import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Purslet

// The app's primary menu (the header bar's menu button, F10): the file actions of the settings
// screen, the keyboard shortcuts and About. It reports the chosen action by name once it has
// closed and the focus is back where it was, so what the action opens gives the focus back there
// in turn.
Menu {
    id: menu
    objectName: "appMenu"
    signal chosen(string action)
    property string pending: ""
    padding: 6
    margins: 8
    title: L10n.t("Main Menu")

    // Opaque: the sidebar's texts under the menu would show through its entries.
    background: Rectangle {
        implicitWidth: 240
        radius: 12
        color: Qt.rgba(Theme.material.r, Theme.material.g, Theme.material.b, 1)
        border.width: 0.5
        border.color: Theme.separator
    }

    FocusReturn { popup: menu }
    // F10 again closes it (the window's own F10 waits behind an open menu).
    Shortcut {
        sequences: ["F10"]
        enabled: menu.opened
        onActivated: menu.close()
    }
    onAboutToShow: pending = ""
    onClosed: {
        const action = pending
        pending = ""
        if (action.length > 0)
            Qt.callLater(menu.chosen, action)
    }

    component Entry: MenuItem {
        id: entry
        property string actionName
        property string keys
        Accessible.name: text
        // The menu usually closes after its item's signal; should it already be gone, the action
        // runs straight away.
        onTriggered: {
            if (menu.visible)
                menu.pending = actionName
            else
                Qt.callLater(menu.chosen, actionName)
        }
        background: Rectangle { radius: 8; color: entry.highlighted ? Theme.fill : "transparent" }
        contentItem: RowLayout {
            spacing: 12
            BodyText {
                Layout.fillWidth: true
                text: entry.text
                Accessible.ignored: true
            }
            CaptionText {
                visible: entry.keys.length > 0
                text: entry.keys
                Accessible.ignored: true
            }
        }
    }

    Entry { objectName: "menuImportCSV"; actionName: "importCSV"; text: L10n.t("Import CSV…") }
    Entry { objectName: "menuExportCSV"; actionName: "exportCSV"; text: L10n.t("Export CSV…") }
    Entry { objectName: "menuBackUp"; actionName: "backUp"; text: L10n.t("Back Up…") }
    Entry { objectName: "menuRestore"; actionName: "restore"; text: L10n.t("Restore…") }
    MenuSeparator {
        contentItem: Rectangle { implicitHeight: 0.5; color: Theme.separator }
    }
    Entry { objectName: "menuShortcuts"; actionName: "shortcuts"; text: L10n.t("Keyboard Shortcuts"); keys: "Ctrl+?" }
    Entry { objectName: "menuAbout"; actionName: "about"; text: L10n.t("About Purslet") }
}
