import QtQuick
import QtQuick.Layouts
import Purslet

// "About Purslet", shown in a sheet from the app's menu: the version and build, the licence
// and the folder the data is kept in, with a button that opens it in the file manager.
Item {
    id: view
    required property AppEnvironment environment
    property alias viewModel: about
    signal dismissed()

    // The sheet opened: the focus goes to its first control.
    function focusContent() {
        if (openFolderButton.visible)
            openFolderButton.forceActiveFocus(Qt.TabFocusReason)
        else
            doneButton.forceActiveFocus(Qt.TabFocusReason)
    }

    AboutViewModel {
        id: about
        objectName: "aboutViewModel"
        environment: view.environment
    }

    NavigationBar {
        id: bar
        inline: true
        title: L10n.t("About Purslet")
        backgroundColor: "transparent"
        anchors.top: parent.top
        trailing: BarButton {
            id: doneButton
            objectName: "aboutDoneButton"
            text: L10n.t("Done")
            prominent: true
            onClicked: view.dismissed()
        }
    }

    Flickable {
        id: scroller
        objectName: "aboutScroll"
        Keys.onPressed: (event) => scrollerKeys.handle(event)
        KeyScroller { id: scrollerKeys; flickable: scroller }
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: content.implicitHeight + 40
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: content
            x: 16
            y: 12
            width: scroller.width - 32
            spacing: 24

            TitleText {
                objectName: "aboutName"
                Layout.alignment: Qt.AlignHCenter
                text: "Purslet"
                font.pixelSize: Theme.largeTitleSize
                font.weight: Font.Bold
                Accessible.role: Accessible.Heading
            }

            GroupedSection {
                SettingsValueRow {
                    label: L10n.t("Version")
                    value: about.version
                    valueObjectName: "aboutVersion"
                }
                SettingsValueRow {
                    label: L10n.t("Build date")
                    value: about.buildDate
                    valueObjectName: "aboutBuildDate"
                }
                SettingsValueRow {
                    label: L10n.t("Licence")
                    value: about.licence
                    valueObjectName: "aboutLicence"
                }
            }

            GroupedSection {
                objectName: "aboutDataSection"
                header: L10n.t("Data Folder")
                visible: about.dataFolder.length > 0
                Item {
                    width: parent ? parent.width : implicitWidth
                    implicitHeight: folderText.implicitHeight + 24
                    BodyText {
                        id: folderText
                        objectName: "aboutDataFolder"
                        x: 16
                        y: 12
                        width: parent.width - 32
                        text: about.dataFolder
                        wrapMode: Text.WrapAnywhere
                        Accessible.role: Accessible.StaticText
                        Accessible.name: L10n.t("Data Folder") + ", " + text
                    }
                }
                ListRow {
                    id: openFolderButton
                    objectName: "openDataFolderButton"
                    symbol: "folder"
                    title: L10n.t("Open Data Folder")
                    titleColor: Theme.accent
                    onClicked: about.openDataFolder()
                }
            }

            CaptionText {
                objectName: "aboutOpenError"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.topMargin: -16
                visible: text.length > 0
                text: about.openError
                color: Theme.destructive
                wrapMode: Text.Wrap
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }

            // Kept in memory: no folder to show or open.
            CaptionText {
                objectName: "aboutInMemory"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                visible: about.dataFolder.length === 0
                text: L10n.t("The data is kept in memory only and is not saved.")
                wrapMode: Text.Wrap
            }
        }
    }
}
