import QtQuick
import Purslet

// The About sheet (the app's menu). Its content is built the first time it opens, then kept.
Sheet {
    id: sheet
    objectName: "aboutSheet"
    required property AppEnvironment environment
    property alias content: contentLoader
    title: L10n.t("About Purslet")
    Loader {
        id: contentLoader
        anchors.fill: parent
        active: false
        sourceComponent: AboutView {
            environment: sheet.environment
            onDismissed: sheet.close()
        }
    }
}
