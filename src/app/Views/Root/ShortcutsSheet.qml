import QtQuick
import Purslet

// The sheet that lists the keyboard shortcuts (the app's menu, Ctrl+?). Its list is built the
// first time it opens, then kept.
Sheet {
    id: sheet
    objectName: "shortcutsSheet"
    required property ShortcutTable table
    property alias content: contentLoader
    title: L10n.t("Keyboard Shortcuts")
    Loader {
        id: contentLoader
        anchors.fill: parent
        active: false
        sourceComponent: ShortcutsView {
            table: sheet.table
            onDismissed: sheet.close()
        }
    }
}
