import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import Purslet

// The share panel in its desktop form, shown in a sheet: it names the written file and its
// folder, opens the folder in the file manager or copies the file's path. It reports
// `dismissed` when the user closes it; the presenter closes the sheet.
Item {
    id: view
    property AppEnvironment environment
    property var items: []
    property alias shareSheet: share
    // Tests set this to answer the save dialog: it takes the suggested file URL and returns the
    // chosen location (empty: cancelled), so no real dialog opens.
    property alias chooseSaveLocation: saveDialog.chooseLocation
    property alias saveDialog: saveDialog
    signal dismissed()

    function saveAs() {
        saveDialog.open()
    }

    SaveFileDialog {
        id: saveDialog
        title: L10n.t("Save As")
        suggestedName: share.suggestedName
        folder: share.documentsFolder
        nameFilters: share.fileName.endsWith(".csv") ? [L10n.t("CSV files (*.csv)")] : [L10n.t("JSON files (*.json)")]
        onChosen: (location) => share.saveAs(location)
    }

    Connections {
        target: share
        function onSaveFailed(description) {
            saveError.message = L10n.t("Could not save the file: %@").replace("%@", description)
            saveError.open()
        }
    }

    AppAlert {
        id: saveError
        objectName: "saveAsErrorAlert"
        title: L10n.t("Error")
        onDismissed: close()
    }

    ShareSheet {
        id: share
        objectName: "shareSheet"
        items: view.items
    }

    NavigationBar {
        id: navigationBar
        inline: true
        backgroundColor: "transparent"
        anchors.top: parent.top
        trailing: BarButton {
            objectName: "shareCloseButton"
            symbol: "xmark"
            text: L10n.t("Close")
            tint: Theme.secondaryLabel
            onClicked: view.dismissed()
        }
    }

    Flickable {
        id: content
        Keys.onPressed: (event) => contentKeys.handle(event)
        KeyScroller { id: contentKeys; flickable: content }
        anchors.top: navigationBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: sections.implicitHeight + 40
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: sections
            x: 16
            width: content.width - 32
            spacing: 24

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 8
                Rectangle {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 64
                    Layout.preferredHeight: 64
                    radius: 16
                    color: Theme.withOpacity(Theme.accent, 0.15)
                    Icon {
                        anchors.centerIn: parent
                        name: share.fileName.endsWith(".csv") ? "tablecells" : "arrow.down.doc"
                        size: 34
                        color: Theme.accent
                    }
                }
                TitleText {
                    objectName: "shareFileName"
                    Layout.fillWidth: true
                    text: share.fileName
                    wrapMode: Text.WrapAnywhere
                    horizontalAlignment: Text.AlignHCenter
                }
                CaptionText {
                    objectName: "shareMessage"
                    Layout.fillWidth: true
                    text: L10n.t("The file is ready to share.")
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: Theme.subheadlineSize
                }
            }

            GroupedSection {
                header: L10n.t("Folder")
                Item {
                    width: parent ? parent.width : implicitWidth
                    implicitHeight: folderText.implicitHeight + 22
                    BodyText {
                        id: folderText
                        objectName: "shareFolder"
                        x: 16
                        width: parent.width - 32
                        anchors.verticalCenter: parent.verticalCenter
                        text: share.folder
                        wrapMode: Text.WrapAnywhere
                    }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6
                GroupedSection {
                    id: actions
                    ListRow {
                        objectName: "saveAsButton"
                        arrowGroup: actions
                        symbol: "arrow.down.doc"
                        title: L10n.t("Save As…")
                        titleColor: Theme.accent
                        focus: true
                        enabled: !share.saving
                        onClicked: view.saveAs()
                    }
                    ListRow {
                        objectName: "openFileButton"
                        arrowGroup: actions
                        symbol: "square.and.arrow.up"
                        title: L10n.t("Open")
                        onClicked: share.openFile()
                    }
                    ListRow {
                        objectName: "openFolderButton"
                        arrowGroup: actions
                        symbol: "folder"
                        title: L10n.t("Open Folder")
                        onClicked: share.openFolder()
                    }
                    ListRow {
                        objectName: "copyPathButton"
                        arrowGroup: actions
                        symbol: "doc.on.doc"
                        title: L10n.t("Copy Path")
                        onClicked: share.copyPath()
                    }
                }
                CaptionText {
                    objectName: "savedToLabel"
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    visible: share.savedPath.length > 0
                    text: L10n.t("Saved to %@").replace("%@", share.savedPath)
                    wrapMode: Text.WrapAnywhere
                }
                CaptionText {
                    objectName: "openFailedLabel"
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    visible: share.openFailed
                    text: L10n.t("No application on this computer opens “%@”.").replace("%@", share.fileName)
                    color: Theme.destructive
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
                CaptionText {
                    objectName: "pathCopiedLabel"
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    opacity: share.copied ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: 150 } }
                    text: L10n.t("Path copied")
                }
            }
        }
    }
}
