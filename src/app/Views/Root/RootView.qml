import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Purslet

// The window's content: three tabs (expenses, analysis, settings) under a bottom tab bar,
// the one start-up alert, and the start-up task run each time the screen is built. In a window
// a little wider than a phone the tabs and their bar keep a readable column, centred; in a wide
// window (above wideWidth) the sections move into a sidebar and the pages use the width. The
// app's keyboard shortcuts live here and do what the matching taps do.
Item {
    id: root
    required property AppEnvironment environment
    // Quit (Ctrl+Q) and Close window (Ctrl+W); the window content answers them.
    signal quitRequested()
    signal closeRequested()

    RootViewModel {
        id: model
        objectName: "rootViewModel"
        environment: root.environment
    }
    property alias viewModel: model
    // Above this width the sidebar replaces the tab bar.
    readonly property int wideWidth: 1000
    readonly property bool wide: width > wideWidth

    Rectangle { anchors.fill: parent; color: Theme.background }

    Item {
        id: column
        objectName: "contentColumn"
        width: root.wide ? root.width - sidebar.width : Math.min(root.width, Theme.contentMaxWidth)
        height: root.height
        x: root.wide ? sidebar.width : Math.round((root.width - width) / 2)

    // Each tab's screen is made once and then kept, like a tab view keeps its pages. The shown
    // one is made with the window; the others once the first frame is up and the store is in,
    // in slices between frames (an asynchronous Loader), so that opening them the first time
    // only shows them. Their files are named rather than used as types, so that the first frame
    // waits for neither their making nor their compiling. A tab shown before its slices are
    // done is finished at once.
    Item {
        id: pages
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: tabBar.top
        readonly property int currentIndex: model.selectedTab

        // Every tab keeps the page's size, shown or not: one shown the first time is laid out
        // already, not again at its new size.
        Repeater {
            id: pageLoaders
            model: [
                { file: "../Expenses/ExpensesView.qml", wide: true },
                { file: "../Analysis/AnalysisView.qml", wide: true },
                { file: "../Settings/SettingsView.qml", wide: false }
            ]
            Deferred {
                id: page
                required property int index
                required property var modelData
                readonly property bool current: pages.currentIndex === index
                anchors.fill: parent
                // Shown only once made: a change of visibility reaching a page still being made
                // in slices would run into its half-made parts.
                visible: current && status === Loader.Ready
                file: Qt.resolvedUrl(modelData.file)
                properties: modelData.wide ? { environment: root.environment, wide: root.wide }
                                           : { environment: root.environment }
                onLoaded: {
                    if (modelData.wide)
                        item.wide = Qt.binding(() => root.wide)
                }
                function showIfCurrent() { if (current) make(true) }
                Component.onCompleted: showIfCurrent()
                onCurrentChanged: showIfCurrent()
            }
        }
    }

    }

    // What is not on the first screen (the other tabs, then the menu and the sheets) is made
    // once the window has shown its first frame and the whole store is in (the tabs' figures
    // need it, and the load's own slices then have the interface thread to themselves): one
    // after the other, each in slices between frames (an asynchronous Loader), so that its
    // first opening only shows it. Each is named by its file rather than used as a type, so
    // that the first frame waits for neither its making nor its compiling; one needed before
    // its turn is made, or finished, at once.
    component Deferred: DeferredLoader {
        onStatusChanged: if (status === Loader.Ready || status === Loader.Error) Qt.callLater(root.makeNext)
    }
    property bool firstFrameShown: false
    readonly property bool restMayBeMade: firstFrameShown && root.environment.storeLoaded
    onRestMayBeMadeChanged: root.makeNext()
    Connections {
        target: root.Window.window
        enabled: !root.firstFrameShown
        function onFrameSwapped() { root.firstFrameShown = true }
    }
    function makeNext() {
        if (!root.restMayBeMade)
            return
        const waiting = [pageLoaders.itemAt(0), pageLoaders.itemAt(1), pageLoaders.itemAt(2), appMenuLoader,
                         shortcutsSheetLoader, aboutSheetLoader, importSheetLoader]
        for (const loader of waiting) {
            if (loader && loader.status === Loader.Loading)
                return
            if (loader && !loader.active) {
                loader.make(false)
                return
            }
        }
    }

    BudgetWarningBanner { parent: column; environment: root.environment; y: tabBar.y - height - 8 }

    Rectangle {
        id: tabBar
        objectName: "tabBar"
        parent: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: root.wide ? 0 : 60
        visible: !root.wide
        color: Theme.bar
        Accessible.role: Accessible.PageTabList
        Accessible.name: L10n.t("Sections")
        Rectangle { width: parent.width; height: 0.5; color: Theme.separator }

        RowLayout {
            id: tabRow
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
                TabEntry {
                    id: tab
                    required property int index
                    required property var modelData
                    current: model.selectedTab === index
                    objectName: modelData.id
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    text: modelData.title
                    // The arrows move along the bar; Space or Enter selects.
                    arrowGroup: tabRow
                    arrowColumns: 3
                    focusRing.outset: -2
                    Accessible.checkable: true
                    Accessible.checked: current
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
                        BodyText {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: Math.min(implicitWidth, tab.width - 4)
                            horizontalAlignment: Text.AlignHCenter
                            text: tab.text
                            font.pixelSize: 10
                            font.weight: Font.Medium
                            // Fitted once laid out: at width 0 it would try, and load, every smaller size.
                            fontSizeMode: width > 0 ? Text.HorizontalFit : Text.FixedSize
                            minimumPixelSize: 8
                            color: tab.current ? Theme.accent : Theme.secondaryLabel
                            Accessible.ignored: true
                        }
                    }
                }
            }
        }
    }

    // The sections in a wide window, each with what a glance at it tells (the shown month's
    // total beside Expenses, its count of expenses below). Up and Down move along them.
    Rectangle {
        id: sidebar
        objectName: "sidebar"
        visible: root.wide
        width: root.wide ? 248 : 0
        height: root.height
        color: Theme.bar
        Rectangle { anchors.right: parent.right; width: 0.5; height: parent.height; color: Theme.separator }

        // The header bar over the sections: the app's name and its primary menu.
        Item {
            id: headerBar
            objectName: "headerBar"
            width: parent.width
            height: 52
            TitleText {
                x: 18
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - menuButton.width - 36
                elide: Text.ElideRight
                text: "Purslet"
                font.weight: Font.Bold
                Accessible.role: Accessible.Heading
            }
            BarButton {
                id: menuButton
                objectName: "mainMenuButton"
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                symbol: "line.3.horizontal"
                text: L10n.t("Main Menu")
                Accessible.role: Accessible.ButtonMenu
                onClicked: root.openMenu()
            }
        }

        Column {
            id: sidebarColumn
            x: 10
            y: headerBar.height + 4
            width: parent.width - 20
            spacing: 2
            // The tab list holds the sections alone (the header bar stands above it).
            Accessible.role: Accessible.PageTabList
            Accessible.name: L10n.t("Sections")
            Repeater {
                model: [
                    { title: L10n.t("Expenses"), symbol: "list.bullet.rectangle", id: "sidebar-expenses" },
                    { title: L10n.t("Analysis"), symbol: "chart.pie", id: "sidebar-analysis" },
                    { title: L10n.t("Settings"), symbol: "gearshape", id: "sidebar-settings" }
                ]
                TabEntry {
                    id: entry
                    required property int index
                    required property var modelData
                    current: model.selectedTab === index
                    readonly property var expenses: index === 0 && root.expensesScreen ? root.expensesScreen.viewModel : null
                    readonly property string detail: expenses && !expenses.loading ? expenses.totalText : ""
                    readonly property string caption: expenses && !expenses.loading ? expenses.itemCountText : ""
                    objectName: modelData.id
                    width: sidebarColumn.width
                    height: caption !== "" ? 54 : 40
                    text: modelData.title
                    arrowGroup: sidebarColumn
                    arrowColumns: 1
                    focusRing.outset: -2
                    Accessible.name: detail !== "" ? text + ", " + detail : text
                    Accessible.checkable: true
                    Accessible.checked: current
                    onClicked: model.selectedTab = index
                    background: Rectangle {
                        radius: 8
                        color: entry.current ? Theme.fill : "transparent"
                    }
                    contentItem: Item {
                        Icon {
                            id: entryIcon
                            x: 8
                            anchors.verticalCenter: parent.verticalCenter
                            name: entry.modelData.symbol
                            size: 22
                            color: entry.current ? Theme.accent : Theme.secondaryLabel
                        }
                        Column {
                            anchors.left: entryIcon.right
                            anchors.leftMargin: 10
                            anchors.right: parent.right
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 1
                            Item {
                                width: parent.width
                                height: entryTitle.implicitHeight
                                BodyText {
                                    id: entryTitle
                                    width: Math.min(implicitWidth, parent.width - entryDetail.implicitWidth - 8)
                                    elide: Text.ElideRight
                                    text: entry.text
                                    font.weight: entry.current ? Font.DemiBold : Font.Normal
                                    color: entry.current ? Theme.accent : Theme.label
                                    Accessible.ignored: true
                                }
                                MoneyText {
                                    id: entryDetail
                                    objectName: entry.modelData.id + "-detail"
                                    anchors.right: parent.right
                                    anchors.baseline: entryTitle.baseline
                                    text: entry.detail
                                    visible: text !== ""
                                    color: Theme.secondaryLabel
                                    Accessible.ignored: true
                                }
                            }
                            CaptionText {
                                objectName: entry.modelData.id + "-caption"
                                width: parent.width
                                elide: Text.ElideRight
                                text: entry.caption
                                visible: text !== ""
                                Accessible.ignored: true
                            }
                        }
                    }
                }
            }
        }
    }

    // The screen of a tab, once it has been shown (null before).
    function screenAt(index) {
        const loader = pageLoaders.itemAt(index)
        return loader ? loader.item : null
    }
    readonly property Item expensesScreen: pageLoaders.count > 0 && pageLoaders.itemAt(0)
                                           ? pageLoaders.itemAt(0).item : null
    readonly property bool onMonthTab: model.selectedTab === 0 || model.selectedTab === 1
    function shiftMonth(months) {
        const screen = screenAt(model.selectedTab)
        if (screen && screen.shiftMonth)
            screen.shiftMonth(months)
        // On the month list the focus goes to the new month's first row.
        if (screen && model.selectedTab === 0 && screen.focusFirstRow)
            Qt.callLater(screen.focusFirstRow)
    }

    // Shortcuts. None reaches past an open sheet, dialog or alert (those are modal); each does
    // what its tap does, haptic included, and nothing where that tap is not offered.
    ShortcutTable { id: shortcuts }
    property alias shortcutTable: shortcuts
    Repeater {
        model: shortcuts.bound
        Item {
            required property var modelData
            Shortcut {
                objectName: modelData.action + "Shortcut"
                sequences: modelData.keys
                enabled: root.actionEnabled(modelData.action)
                onActivated: root.runAction(modelData.action)
            }
        }
    }

    // Whether a bound action does something now (where its tap is offered).
    function actionEnabled(action) {
        switch (action) {
        case "undoDelete":
            return model.selectedTab === 0 && root.expensesScreen !== null && root.expensesScreen.viewModel.undoVisible
        case "previousMonth":
        case "nextMonth":
            return root.onMonthTab
        case "menu":
            return !(appMenuLoader.item && appMenuLoader.item.visible)
        default:
            return true
        }
    }

    // What a shortcut or a menu entry does, by its name in the shortcut table and the menu.
    function runAction(action) {
        switch (action) {
        case "newExpense": {
            // The add button lives on the expenses tab: go there as its tab would, then add.
            if (model.selectedTab !== 0)
                model.selectedTab = 0
            const screen = root.screenAt(0)
            if (screen && !screen.viewModel.showingAdd)
                screen.viewModel.add()
            break
        }
        case "find": {
            // The search lives on the expenses tab: go there as its tab would, then open it.
            if (model.selectedTab !== 0)
                model.selectedTab = 0
            const screen = root.screenAt(0)
            if (screen)
                screen.openSearch()
            break
        }
        case "undoDelete": root.expensesScreen.viewModel.undo(); break
        case "previousMonth": root.shiftMonth(-1); break
        case "nextMonth": root.shiftMonth(1); break
        case "showExpenses": model.selectedTab = 0; break
        case "showAnalysis": model.selectedTab = 1; break
        case "showSettings": model.selectedTab = 2; break
        case "quit": root.quitRequested(); break
        case "close": root.closeRequested(); break
        case "menu": root.openMenu(); break
        case "shortcuts": root.showSheet(shortcutsSheetLoader.make(true)); break
        case "about": root.showSheet(aboutSheetLoader.make(true)); break
        case "importCSV":
        case "exportCSV":
        case "backUp":
        case "restore": {
            // The file actions are the settings screen's: it shows their dialogs, progress and
            // results, so it is shown first, as its tab would.
            if (model.selectedTab !== 2)
                model.selectedTab = 2
            const screen = root.screenAt(2)
            if (screen)
                screen[action]()
            break
        }
        }
    }

    // The menu opens under its button in the header bar, or at the window's top trailing corner
    // where there is no header bar (a phone-width window); F10 again closes it.
    function openMenu() {
        const menu = appMenuLoader.make(true)
        if (menu.visible) {
            menu.close()
            return
        }
        if (root.wide)
            menu.popup(menuButton, menuButton.width - menu.width, menuButton.height)
        else
            menu.popup(root, root.width - menu.width - 8, 8)
    }
    Deferred { id: appMenuLoader; file: Qt.resolvedUrl("AppMenu.qml") }
    Connections {
        target: appMenuLoader.item
        function onChosen(action) { root.runAction(action) }
    }

    // The keyboard shortcuts and About.
    function showSheet(sheet) {
        sheet.open()
        sheet.content.active = true
        Qt.callLater(() => { if (sheet.content.item) sheet.content.item.focusContent() })
    }
    Deferred {
        id: shortcutsSheetLoader
        file: Qt.resolvedUrl("ShortcutsSheet.qml")
        properties: ({ table: shortcuts })
    }
    Deferred {
        id: aboutSheetLoader
        file: Qt.resolvedUrl("AboutSheet.qml")
        properties: ({ environment: root.environment })
    }

    AppAlert {
        id: startupAlert
        objectName: "startupAlert"
        title: model.alertTitle
        message: model.alertMessage
        visible: model.alertShown
        onDismissed: model.dismissAlert()
    }

    // Switching the page moves the focus into it (to its list or scrolling area), so nothing
    // focused is left behind on a hidden page; a tab chosen from the tab bar with the keyboard
    // keeps the focus on the bar. A fresh screen starts with its page focused too.
    function focusCurrentPage() {
        const screen = screenAt(model.selectedTab)
        if (!screen || root.focusInPopup() || root.focusWithin(screen))
            return
        if (screen.focusContent)
            screen.focusContent()
        else
            screen.forceActiveFocus(Qt.OtherFocusReason)
    }
    // An open alert, dialog or sheet keeps its focus.
    function focusInPopup() {
        const window = root.Window.window
        const overlay = root.Overlay.overlay
        for (let item = window ? window.activeFocusItem : null; item; item = item.parent)
            if (item === overlay)
                return true
        return false
    }
    function focusWithin(container) {
        const window = root.Window.window
        for (let item = window ? window.activeFocusItem : null; item; item = item.parent)
            if (item === container)
                return true
        return false
    }
    function focusOnTabBar() { return focusWithin(tabBar) || focusWithin(sidebar) }

    // Focus that went nowhere (a closed popup whose opener is gone, a finished restore's wait,
    // a control that was removed) goes to the current page, never to nothing. A control fading
    // in (an undo banner) keeps the focus it was given.
    function recoverFocus() {
        const window = root.Window.window
        if (!window || !window.active && window.activeFocusItem === null)
            return
        const focused = window.activeFocusItem
        if (focused !== null && focused !== window.contentItem && focused !== root)
            return
        if (root.focusInPopup())
            return
        const screen = screenAt(model.selectedTab)
        if (!screen)
            return
        if (screen.focusContent)
            screen.focusContent()
        else
            screen.forceActiveFocus(Qt.OtherFocusReason)
    }
    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() { Qt.callLater(root.recoverFocus) }
    }
    Connections {
        target: model
        function onSelectedTabChanged() {
            if (!root.focusOnTabBar())
                Qt.callLater(root.focusCurrentPage)
        }
    }

    // A CSV file dropped on the window, opened from the file manager or handed over by a later
    // launch: the import screen shows it; nothing is written before the user confirms there.
    DropArea {
        anchors.fill: parent
        keys: ["text/uri-list"]
        onDropped: (drop) => {
            if (drop.hasUrls && drop.urls.length > 0) {
                drop.accept(Qt.CopyAction)
                root.environment.requestImport(drop.urls[0].toString())
            }
        }
    }
    function showImport() {
        const location = root.environment.takePendingImport()
        if (location.length > 0)
            importSheetLoader.make(true).show(location)
    }
    Connections {
        target: root.environment
        function onImportRequested() { root.showImport() }
    }
    Deferred {
        id: importSheetLoader
        file: Qt.resolvedUrl("ImportSheet.qml")
        properties: ({ environment: root.environment })
    }

    Component.onCompleted: {
        model.start()
        root.focusCurrentPage()
        Qt.callLater(root.showImport)
    }
}
