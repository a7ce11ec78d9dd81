import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Purslet

// The window's content: three tabs (expenses, analysis, settings) under a bottom tab bar,
// the one start-up alert, and the start-up task run each time the screen is built.
Item {
    id: root
    required property AppEnvironment environment

    RootViewModel {
        id: model
        objectName: "rootViewModel"
        environment: root.environment
    }
    property alias viewModel: model

    Rectangle { anchors.fill: parent; color: Theme.background }

    // Each tab is built the first time it is shown and then kept, like a tab view keeps its pages.
    StackLayout {
        id: pages
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: tabBar.top
        currentIndex: model.selectedTab

        Repeater {
            model: [expensesPage, analysisPage, settingsPage]
            Loader {
                id: page
                required property int index
                required property var modelData
                active: false
                sourceComponent: modelData
                function showIfCurrent() { if (pages.currentIndex === index) active = true }
                Component.onCompleted: showIfCurrent()
                Connections {
                    target: pages
                    function onCurrentIndexChanged() { page.showIfCurrent() }
                }
            }
        }
    }

    Component { id: expensesPage; ExpensesView { environment: root.environment } }
    Component { id: analysisPage; AnalysisView { environment: root.environment } }
    Component { id: settingsPage; SettingsView { environment: root.environment } }

    Rectangle {
        id: tabBar
        objectName: "tabBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 60
        color: Theme.bar
        Rectangle { width: parent.width; height: 0.5; color: Theme.separator }

        RowLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: 49
            spacing: 0
            Repeater {
                model: [
                    { title: L10n.t("Expenses"), symbol: "list.bullet.rectangle", id: "tab-expenses" },
                    { title: L10n.t("Analysis"), symbol: "chart.pie", id: "tab-analysis" },
                    { title: L10n.t("Settings"), symbol: "gearshape", id: "tab-settings" }
                ]
                AbstractButton {
                    id: tab
                    required property int index
                    required property var modelData
                    readonly property bool current: model.selectedTab === index
                    objectName: modelData.id
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    text: modelData.title
                    checkable: false
                    Accessible.role: Accessible.PageTab
                    Accessible.name: text
                    Accessible.selected: current
                    focusPolicy: Qt.NoFocus
                    onClicked: model.selectedTab = index
                    background: Item {}
                    contentItem: Column {
                        spacing: 1
                        topPadding: 5
                        Icon {
                            anchors.horizontalCenter: parent.horizontalCenter
                            name: tab.modelData.symbol
                            size: 26
                            color: tab.current ? Theme.accent : Theme.secondaryLabel
                        }
                        Text {
                            textFormat: Text.PlainText
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: tab.text
                            font.family: Theme.fontFamily
                            font.pixelSize: 10
                            font.weight: Font.Medium
                            color: tab.current ? Theme.accent : Theme.secondaryLabel
                        }
                    }
                }
            }
        }
    }

    AppAlert {
        id: startupAlert
        objectName: "startupAlert"
        title: model.alertTitle
        message: model.alertMessage
        visible: model.alertShown
        onDismissed: model.dismissAlert()
    }

    Component.onCompleted: model.start()
}
