import QtQuick
import QtTest
import Purslet
import PursletTest

// The desktop shell: the app's menu (header bar button, F10) and what it starts, the Keyboard
// Shortcuts window drawn from the same table the shortcuts are bound from, About, and the
// add/edit form as a kept side panel in a wide window.
TestCase {
    id: testCase
    name: "Desktop"
    width: 1280
    height: 800
    visible: true
    when: windowShown

    function resizeWindow(width, height) {
        const window = testCase.Window.window
        testCase.width = width
        testCase.height = height
        window.width = width
        window.height = height
        tryCompare(window.contentItem, "width", width)
    }

    function rootAt(width, height, options) {
        resizeWindow(width, height)
        TestApp.reset(options || {})
        const content = TestApp.loadRoot(testCase)
        tryVerify(() => content.rootView !== null)
        content.width = width
        content.height = height
        TestApp.settle(content)
        TestApp.clearHaptics()
        return content
    }

    function focused() {
        return testCase.Window.window.activeFocusItem
    }

    // A child of `item` by objectName, shown or not.
    function child(item, name) {
        for (let i = 0; i < item.children.length; ++i)
            if (item.children[i].objectName === name)
                return item.children[i]
        return null
    }

    // The popup `name` (the menu, a sheet) once it has opened: each is made when it is first
    // needed, if it was not made ahead.
    function opened(content, name) {
        let popup = null
        tryVerify(() => (popup = TestApp.find(content, name)) !== null && popup.opened, 5000, name + " opens")
        return popup
    }

    function menuEntry(content, name) {
        const menu = TestApp.find(content, "appMenu")
        for (let i = 0; i < menu.count; ++i)
            if (menu.itemAt(i).objectName === name)
                return menu.itemAt(i)
        return null
    }

    function test_theMenuOpensFromItsButtonAndF10_data() {
        return [
            { tag: "wide", width: 1280, height: 800, headerBar: true },
            { tag: "phone", width: 390, height: 844, headerBar: false }
        ]
    }

    function test_theMenuOpensFromItsButtonAndF10(data) {
        const content = rootAt(data.width, data.height)
        const header = TestApp.find(content, "headerBar")
        compare(header !== null && header.visible && header.width > 0, data.headerBar)
        const before = focused()

        keyClick(Qt.Key_F10)
        const menu = opened(content, "appMenu")
        const names = []
        for (let i = 0; i < menu.count; ++i)
            if (menu.itemAt(i).text)
                names.push(menu.itemAt(i).text)
        compare(names, ["Import CSV…", "Export CSV…", "Back Up…", "Restore…", "Keyboard Shortcuts", "About Purslet"])
        // Inside the window, also at phone width.
        const place = menu.contentItem.mapToItem(null, 0, 0)
        verify(place.x >= 0 && place.x + menu.width <= data.width + 1, "x " + place.x)
        // F10 again closes it; the focus is where it was.
        keyClick(Qt.Key_F10)
        tryCompare(menu, "visible", false)
        compare(focused(), before)

        if (data.headerBar) {
            const button = TestApp.find(content, "mainMenuButton")
            compare(button.Accessible.name, "Main Menu")
            TestApp.tap(button)
            tryCompare(menu, "opened", true)
            // Under its button.
            const below = button.mapToItem(null, 0, button.height).y
            const top = menu.contentItem.mapToItem(null, 0, 0).y
            verify(Math.abs(top - below) < 16, top + " vs " + below)
            keyClick(Qt.Key_Escape)
            tryCompare(menu, "visible", false)
        }
    }

    // Export CSV… and Back Up… from the menu: the settings screen is shown and its save dialog
    // writes where the user says, as its rows do.
    function test_fileActionsOfTheMenuWriteWhereTheUserSays_data() {
        return [
            { tag: "export", entry: "menuExportCSV", dialog: "exportSaveDialog", name: "menu.csv",
              check: (text) => text.startsWith("Date,Amount,Currency,Category,Note\n") },
            { tag: "backup", entry: "menuBackUp", dialog: "backupSaveDialog", name: "menu.json",
              check: (text) => text.indexOf("\"version\": 2") >= 0 }
        ]
    }

    function test_fileActionsOfTheMenuWriteWhereTheUserSays(data) {
        const content = rootAt(1280, 800, { settings: { selectedTab: 2 } })
        const settings = content.rootView.screenAt(2)
        const target = TestApp.temporaryPath() + "/" + data.name
        TestApp.find(settings, data.dialog).chooseLocation = (url) => "file://" + target
        content.rootView.viewModel.selectedTab = 0
        TestApp.settle(content)

        keyClick(Qt.Key_F10)
        const menu = opened(content, "appMenu")
        menuEntry(content, data.entry).triggered()
        tryCompare(menu, "visible", false)
        tryCompare(content.rootView.viewModel, "selectedTab", 2)
        tryCompare(settings.viewModel.data, "busy", false)
        tryVerify(() => data.check(TestApp.readFile(target)))
        const saved = TestApp.find(settings, "dataSavedLabel")
        tryVerify(() => saved.visible)
        compare(saved.text, "Saved to " + target)
    }

    function test_restoreFromTheMenuAsksForTheFile() {
        const content = rootAt(1280, 800)
        keyClick(Qt.Key_F10)
        const menu = opened(content, "appMenu")
        menuEntry(content, "menuRestore").triggered()
        tryCompare(content.rootView.viewModel, "selectedTab", 2)
        const settings = content.rootView.screenAt(2)
        tryVerify(() => settings.viewModel.data.isImporting)
        settings.viewModel.data.cancelImport()
    }

    // The window lists every entry of the table the shortcuts are bound from, in the interface
    // language; Ctrl+? opens it and closing it gives the focus back.
    function test_keyboardShortcutsWindow_data() {
        return [
            { tag: "en", language: "en", heading: "Keyboard Shortcuts", space: "Space" },
            { tag: "ru", language: "ru", heading: "Сочетания клавиш", space: "Пробел" }
        ]
    }

    function test_keyboardShortcutsWindow(data) {
        const content = rootAt(1280, 800, { language: data.language })
        const table = content.rootView.shortcutTable
        const before = focused()
        keySequence("Ctrl+?")
        const sheet = opened(content, "shortcutsSheet")
        compare(sheet.contentItem.Accessible.name, data.heading)
        compare(sheet.contentItem.Accessible.role, Accessible.Dialog)

        const rows = TestApp.findAll(sheet.contentItem, "shortcutRow")
        let expected = []
        for (const section of table.sections)
            for (const entry of section.entries)
                expected.push(L10n.t(entry.title))
        compare(rows.length, expected.length)
        compare(rows.map(row => TestApp.find(row, "shortcutTitle").text), expected)
        const keys = rows.map(row => TestApp.find(row, "shortcutKeys").text)
        verify(keys.indexOf("F10") >= 0, keys)
        verify(keys.indexOf("Ctrl+N") >= 0, keys)
        verify(keys.some(text => text.indexOf(data.space) >= 0), keys)
        if (data.language === "ru") {
            // Every title is looked up: none is left in English.
            for (const section of table.sections)
                for (const entry of section.entries)
                    verify(L10n.t(entry.title) !== entry.title, entry.title)
        }
        // The list is text: it is one stop, and the arrows scroll it.
        verify(focused() && focused().objectName === "shortcutsScroll", focused() ? focused().objectName : "none")
        keyClick(Qt.Key_Escape)
        tryCompare(sheet, "visible", false)
        compare(focused(), before)
    }

    // Every action the table binds does something the root knows.
    function test_everyBoundActionIsKnown() {
        const content = rootAt(1280, 800)
        const table = content.rootView.shortcutTable
        const actions = table.bound.map(entry => entry.action)
        for (const expected of ["menu", "shortcuts", "newExpense", "find", "undoDelete", "previousMonth",
                                "nextMonth", "showExpenses", "showAnalysis", "showSettings", "quit", "close"])
            verify(actions.indexOf(expected) >= 0, expected)
        // Bound keys are unique (two actions on one key would both be ambiguous and do nothing).
        const keys = []
        for (const entry of table.bound)
            for (const key of entry.keys) {
                verify(keys.indexOf(key) < 0, key)
                keys.push(key)
            }
    }

    function test_aboutShowsTheBuildAndTheDataFolder() {
        const content = rootAt(1280, 800)
        keyClick(Qt.Key_F10)
        const menu = opened(content, "appMenu")
        menuEntry(content, "menuAbout").triggered()
        const sheet = opened(content, "aboutSheet")
        compare(sheet.contentItem.Accessible.name, "About Purslet")
        verify(/^\d+(\.\d+)* \(\S+\)$/.test(TestApp.find(sheet.contentItem, "aboutVersion").text))
        compare(TestApp.find(sheet.contentItem, "aboutLicence").text, "GNU General Public License, version 3 or later")
        compare(TestApp.find(sheet.contentItem, "aboutDataFolder").text, TestApp.temporaryPath())
        verify(TestApp.find(sheet.contentItem, "openDataFolderButton") !== null)
        // The focus is inside, on its first control; Done closes it.
        verify(focused() && focused().objectName === "openDataFolderButton", focused() ? focused().objectName : "none")
        TestApp.tap(TestApp.find(sheet.contentItem, "aboutDoneButton"))
        tryCompare(sheet, "visible", false)
    }

    function seeded() {
        TestApp.seed()
        const food = TestApp.categories().find(c => c.name === "Food")
        TestApp.addExpense({ amount: 12.5, date: TestApp.localDate(2025, 3, 14, 9, 0, 0), note: "Lunch", category: food.id })
    }

    // A wide window: the form opens beside the list, is made once and starts afresh each time;
    // it closes by Save, Cancel or Escape and gives the focus back.
    function test_theFormIsAKeptSidePanelInAWideWindow() {
        const content = rootAt(1280, 800)
        seeded()
        TestApp.settle(content)
        const screen = content.rootView.screenAt(0)
        const panel = child(screen, "addExpensePanel")
        verify(panel !== null)
        verify(!panel.visible)

        TestApp.tap(TestApp.find(screen, "addExpenseButton"))
        tryCompare(panel, "visible", true)
        compare(TestApp.find(screen, "addExpenseSheet") ? TestApp.find(screen, "addExpenseSheet").visible : false, false,
                "no dialog")
        const list = TestApp.find(screen, "expensesList")
        verify(list.visible && list.width > 0, "the list stays beside it")
        verify(panel.x >= list.x + list.width - 1, "beside the list")
        const form = panel.form
        compare(form.viewModel.title, "New expense")
        compare(panel.Accessible.name, "New expense")
        TestApp.advanceTime(400)
        tryVerify(() => focused() && focused().objectName === "amountField")
        TestApp.typeText(TestApp.find(form, "amountField"), "4.20")
        keyClick(Qt.Key_Return)
        tryCompare(panel, "visible", false)
        compare(screen.viewModel.showingAdd, false)
        compare(TestApp.expenses().length, 2)

        // Editing a row: the same form object, holding that expense.
        const row = TestApp.findAll(screen, "expenseRow").find(r => TestApp.find(r, "expenseNote")
                                                               ? TestApp.find(r, "expenseNote").text === "Lunch" : false)
        screen.viewModel.edit(TestApp.expenses().find(e => e.note === "Lunch").id, TestApp.localDate(2025, 3, 14, 9, 0, 0))
        tryCompare(panel, "visible", true)
        compare(panel.form, form, "kept, not built again")
        compare(form.viewModel.title, "Edit Expense")
        compare(TestApp.find(form, "amountField").text, "12.50")
        compare(TestApp.find(form, "noteField").text, "Lunch")
        keyClick(Qt.Key_Escape)
        tryCompare(panel, "visible", false)

        // A new one after the edit starts empty, on the proposed day.
        TestApp.tap(TestApp.find(screen, "addExpenseButton"))
        tryCompare(panel, "visible", true)
        compare(panel.form, form)
        compare(form.viewModel.title, "New expense")
        compare(TestApp.find(form, "amountField").text, "")
        compare(TestApp.find(form, "noteField").text, "")
        compare(form.viewModel.canSave, false)
        TestApp.tap(TestApp.find(form, "cancelButton"))
        tryCompare(panel, "visible", false)
        compare(TestApp.expenses().length, 2)
    }

    // Closing the panel from the keyboard gives the focus back to what opened it, with its ring.
    function test_thePanelGivesTheFocusBack() {
        const content = rootAt(1280, 800)
        seeded()
        TestApp.settle(content)
        const screen = content.rootView.screenAt(0)
        const add = TestApp.find(screen, "addExpenseButton")
        add.forceActiveFocus(Qt.TabFocusReason)
        verify(add.visualFocus)
        keyClick(Qt.Key_Space)
        const panel = child(screen, "addExpensePanel")
        tryCompare(panel, "visible", true)
        verify(!add.activeFocus, "the focus moved into the panel")
        keyClick(Qt.Key_Escape)
        tryCompare(panel, "visible", false)
        compare(focused(), add)
        verify(add.visualFocus, "with its ring")
    }

    function test_aPhoneWidthWindowKeepsTheSheet() {
        const content = rootAt(390, 844)
        const screen = content.rootView.screenAt(0)
        TestApp.tap(TestApp.find(screen, "addExpenseButton"))
        const sheet = TestApp.find(screen, "addExpenseSheet")
        tryCompare(sheet, "opened", true)
        compare(sheet.contentItem.Accessible.name, "New expense")
        const panel = child(screen, "addExpensePanel")
        compare(panel.visible, false)
        keyClick(Qt.Key_Escape)
        tryCompare(sheet, "visible", false)
    }

    // Presses Tab `count` times from the current focus; the objectNames reached.
    function tabOrder(count, back) {
        const names = []
        for (let i = 0; i < count; ++i) {
            keyClick(back ? Qt.Key_Backtab : Qt.Key_Tab)
            names.push(focused() ? focused().objectName : "")
        }
        return names
    }

    // The category editor's emoji and colour grids are one stop each, on the chosen cell, and
    // Tab reaches the budget field and "Delete Category" past them.
    function test_theEditorsGridsAreOneStopEach() {
        resizeWindow(390, 844)
        TestApp.reset({})
        TestApp.seed()
        const food = TestApp.categories().find(c => c.name === "Food")
        const view = TestApp.loadScreen("CategoryEditorView", testCase, { categoryId: food.id })
        TestApp.settle(view)
        TestApp.find(view, "categoryNameField").forceActiveFocus(Qt.TabFocusReason)
        compare(tabOrder(6), [food.emoji, "customEmojiField", food.colorHex, "categoryBudgetField",
                              "deleteCategoryButton", "cancelButton"])
        // The arrows move among the cells; Shift+Tab leaves from the moved-to cell.
        TestApp.find(view, "customEmojiField").forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Backtab)
        compare(focused().objectName, food.emoji)
        keyClick(Qt.Key_Right)
        verify(focused().objectName !== food.emoji && view.viewModel.suggestedEmojis.indexOf(focused().objectName) >= 0)
        keyClick(Qt.Key_Backtab)
        compare(focused().objectName, "categoryNameField")
    }

    // The swatches are read by their colour's name in the interface language.
    function test_swatchesAreNamedByColour_data() {
        return [ { tag: "en", language: "en", blue: "Blue" }, { tag: "ru", language: "ru", blue: "Синий" } ]
    }
    function test_swatchesAreNamedByColour(data) {
        resizeWindow(390, 844)
        TestApp.reset({ language: data.language })
        const view = TestApp.loadScreen("CategoryEditorView", testCase, { categoryId: 0 })
        TestApp.settle(view)
        const swatch = view.viewModel.paletteColors.map(c => TestApp.find(view, c))
        compare(swatch[2].Accessible.name, data.blue)
        for (const cell of swatch)
            verify(!cell.Accessible.name.startsWith("#"), cell.Accessible.name)
    }

    // The day grid is one stop, on the chosen day (the 1st of a month without it).
    function test_theDayGridIsOneStopOnTheChosenDay() {
        const content = rootAt(390, 844)
        keySequence("Ctrl+N")
        const sheet = TestApp.find(content, "addExpenseSheet")
        tryCompare(sheet, "opened", true)
        const date = TestApp.find(sheet.contentItem, "dateField")
        date.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        const picker = TestApp.find(sheet.contentItem, "dayPicker")
        tryCompare(picker, "opened", true)
        const order = tabOrder(4)
        compare(order, ["pickerPreviousMonth", "pickerNextMonth", "day-15", "pickerPreviousMonth"],
                "the chosen day (15 March), no other stop")
        keyClick(Qt.Key_Tab)
        keyClick(Qt.Key_Tab)
        compare(focused().objectName, "day-15")
        keyClick(Qt.Key_Down)
        compare(focused().objectName, "day-22")
        keyClick(Qt.Key_Tab)
        compare(focused().objectName, "pickerPreviousMonth", "one stop, also after moving")
        // Another month: its 1st.
        TestApp.tap(TestApp.find(picker.contentItem, "pickerNextMonth"))
        TestApp.find(picker.contentItem, "pickerNextMonth").forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Tab)
        compare(focused().objectName, "day-1")
        keyClick(Qt.Key_Escape)
        tryCompare(picker, "visible", false)
    }

    // The search results are one stop; Home and End go to the first and the last.
    function test_searchResultsAreOneStop() {
        const content = rootAt(390, 844)
        for (let day = 1; day <= 4; ++day)
            TestApp.addExpense({ amount: day, date: TestApp.localDate(2025, 3, day, 9, 0, 0), note: "cafe " + day })
        keySequence("Ctrl+F")
        const screen = content.rootView.screenAt(0)
        const field = TestApp.find(screen, "searchField")
        tryVerify(() => field.activeFocus)
        TestApp.typeText(field, "cafe")
        const vm = TestApp.find(screen, "searchViewModel")
        tryVerify(() => vm.answered && !vm.searching && vm.results.count === 4, 5000)
        TestApp.find(screen, "searchResults").forceLayout()
        field.forceActiveFocus(Qt.TabFocusReason)
        const order = tabOrder(3)
        compare(order[0], "closeSearchButton")
        compare(order[1], "searchResultRow")
        verify(order[2] !== "searchResultRow", "one stop: " + order)
        const results = TestApp.find(screen, "searchResults")
        results.itemAtIndex(0).forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_End)
        compare(results.currentIndex, 3)
        verify(results.itemAtIndex(3).activeFocus)
        keyClick(Qt.Key_Home)
        compare(results.currentIndex, 0)
        keyClick(Qt.Key_Escape)
        tryVerify(() => !screen.searchShown)
    }

    // After a restore and after a language change the focus is on the page, not lost.
    function test_theFocusLandsOnThePageAfterARestore() {
        const content = rootAt(390, 844, { settings: { selectedTab: 2 } })
        const screen = content.rootView.screenAt(2)
        const path = TestApp.writeFile("backup.json", JSON.stringify({ version: 2, exportedAt: "2025-03-01T10:00:00Z",
            categories: [{ name: "Books", emoji: "📚", colorHex: "#3B82F6", sortOrder: 1 }],
            expenses: [{ amount: 12.5, date: "2025-03-02T09:00:00Z", note: "novel", category: "Books" }] }))
        screen.restore()
        tryVerify(() => screen.viewModel.data.isImporting)
        screen.viewModel.data.handleImport("file://" + path)
        const dialog = TestApp.find(screen, "restoreDialog")
        tryCompare(dialog, "opened", true)
        const confirm = TestApp.find(dialog.contentItem, "restoreConfirmButton")
        confirm.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        tryCompare(dialog, "visible", false)
        tryCompare(screen.viewModel.data, "busy", false)
        compare(TestApp.categories().map(c => c.name), ["Books"])
        tryVerify(() => focused() === TestApp.find(content, "settingsList"), 3000,
                  "focused: " + (focused() ? focused().objectName : "none"))
    }

    function test_theFocusLandsOnThePageAfterALanguageChange() {
        const content = rootAt(390, 844, { settings: { selectedTab: 2 } })
        const russian = TestApp.find(content, "languageRow-ru")
        russian.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        tryVerify(() => content.rootView && TestApp.find(content, "settingsList") !== null
                        && focused() === TestApp.find(content, "settingsList"), 3000)
        compare(L10n.effectiveCode(), "ru")
    }
}
