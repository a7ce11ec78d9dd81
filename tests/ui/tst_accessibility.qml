import QtQuick
import QtQuick.Controls
import QtTest
import Purslet
import PursletTest
import "../support/ScreenHelpers.js" as Screen

// What assistive technology is told: every interactive control of every screen is reachable with
// Tab and has a name; headings, month buttons, expense rows, checkable items and the charts'
// summaries say what the screens show.
TestCase {
    id: testCase
    name: "Accessibility"
    width: 390
    height: 844
    visible: true
    when: windowShown

    function load(name, options, properties) {
        TestApp.reset(options || {})
        const screen = TestApp.loadScreen(name, testCase, properties || {})
        verify(screen !== null)
        return screen
    }

    // Buttons, switches and text fields: what a user can press or type into.
    function isInteractive(item) {
        return (item.focusPolicy !== undefined && item.pressed !== undefined)
            || item.cursorPosition !== undefined
    }

    function collectInteractive(item, found) {
        if (!item || !item.visible)
            return found
        if (isInteractive(item))
            found.push(item)
        for (let i = 0; i < item.children.length; ++i)
            collectInteractive(item.children[i], found)
        return found
    }

    function describe(item) {
        return (item.objectName || item.toString()) + " '" + (item.text || "") + "'"
    }

    function checkEveryControl(root, minimum) {
        const controls = collectInteractive(root, [])
        verify(controls.length >= minimum, "found " + controls.length + " controls")
        for (const control of controls) {
            // A member of a one-stop group is reached through the group's stop and the arrows.
            const reached = control.activeFocusOnTab
                || (control.rovingTab === true && control.groupMembers().some(member => member.activeFocusOnTab))
            verify(reached, describe(control) + " is reached with Tab")
            verify(String(control.Accessible.name).length > 0, describe(control) + " has a name")
        }
    }

    function food() {
        return TestApp.addCategory({ name: "Food", emoji: "🍔", colorHex: "#F97316", sortOrder: 0, localizationKey: "Food" })
    }

    function test_everyControlOfEachScreen_data() {
        return [
            { tag: "expenses", screen: "ExpensesView", minimum: 3 },
            { tag: "analysis", screen: "AnalysisView", minimum: 2 },
            { tag: "settings", screen: "SettingsView", minimum: 10 },
            { tag: "add expense", screen: "AddExpenseView", minimum: 6 },
            { tag: "category editor", screen: "CategoryEditorView", minimum: 40 }
        ]
    }

    function test_everyControlOfEachScreen(data) {
        TestApp.reset({})
        TestApp.seed()
        TestApp.addExpense({ amount: 3, date: TestApp.localDate(2025, 3, 12, 10, 0, 0), category: TestApp.categories()[0].id })
        const screen = TestApp.loadScreen(data.screen, testCase, {})
        verify(screen !== null)
        checkEveryControl(screen, data.minimum)
    }

    function test_everyControlOfTheRoot() {
        TestApp.reset({})
        const content = TestApp.loadRoot(testCase)
        tryVerify(() => content.rootView !== null)
        checkEveryControl(content, 6)
        for (const id of ["tab-expenses", "tab-analysis", "tab-settings"]) {
            const tab = TestApp.find(content, id)
            verify(tab.Accessible.checkable, id)
            compare(tab.Accessible.checked, id === "tab-expenses")
            compare(tab.Accessible.selected, id === "tab-expenses")
            // A tab control of its own, whose role the desktop's bridge reads as it is.
            compare(tab.Accessible.role, Accessible.PageTab, id)
            compare(tab.checked, id === "tab-expenses", id)
        }
    }

    function test_monthButtonNames_data() {
        return [
            { tag: "en", language: "en", previous: "Previous month", next: "Next month" },
            { tag: "ru", language: "ru", previous: "Предыдущий месяц", next: "Следующий месяц" }
        ]
    }

    function test_monthButtonNames(data) {
        for (const name of ["ExpensesView", "AnalysisView"]) {
            const screen = load(name, { language: data.language })
            const previous = TestApp.find(screen, "previousMonthButton")
            const next = TestApp.find(screen, "nextMonthButton")
            compare(previous.Accessible.name, data.previous, name)
            compare(next.Accessible.name, data.next, name)
            compare(previous.toolTip, data.previous, "the tooltip says the same")
        }
    }

    function test_headingsHaveTheirText() {
        const screen = load("SettingsView", {})
        const headers = TestApp.findAll(screen, "sectionHeader")
        verify(headers.length >= 4)
        for (const header of headers) {
            compare(header.Accessible.role, Accessible.Heading)
            compare(header.Accessible.name, header.text)
            verify(header.text.length > 0)
        }
        const title = TestApp.find(screen, "navigationTitle")
        compare(title.Accessible.role, Accessible.Heading)
        compare(title.Accessible.name, "Settings")
    }

    function test_expenseRowIsReadAsAmountCategoryDayAndNote() {
        const screen = load("ExpensesView", {})
        const category = food()
        TestApp.addExpense({ amount: 12.5, date: TestApp.localDate(2025, 3, 15, 9, 0, 0), note: "lunch\nwith Anna", category: category.id })
        TestApp.addExpense({ amount: 2, date: TestApp.localDate(2025, 3, 3, 9, 0, 0) })
        TestApp.find(screen, "expensesList").forceLayout()
        const names = TestApp.findAll(screen, "expenseRow").map(row => row.parent.parent.parent.Accessible.name).sort()
        compare(names, ["12.50 €, Food, Today, lunch with Anna", "2.00 €, Uncategorized, March 3"])
    }

    function test_namesFollowTheInterfaceLanguage_data() {
        return [
            { tag: "en", language: "en", row: "Food, 2 expenses", ring: "Share per Category", bars: "By month" },
            { tag: "ru", language: "ru", row: "Еда, 2 расхода", ring: "Доли категорий", bars: "По месяцам" }
        ]
    }

    function test_namesFollowTheInterfaceLanguage(data) {
        TestApp.reset({ language: data.language })
        const category = TestApp.addCategory({ name: "Food", emoji: "🍔", colorHex: "#F97316", localizationKey: "Food" })
        for (const day of [3, 4])
            TestApp.addExpense({ amount: 2, date: TestApp.localDate(2025, 3, day, 9, 0, 0), category: category.id })
        const settings = TestApp.loadScreen("SettingsView", testCase, {})
        TestApp.settle(settings)
        compare(TestApp.find(settings, "categoryRow-Food").Accessible.name, data.row)
        settings.visible = false
        const analysis = TestApp.loadScreen("AnalysisView", testCase, {})
        TestApp.settle(analysis)
        compare(TestApp.find(analysis, "analysisRing").Accessible.name, data.ring)
        compare(TestApp.find(analysis, "analysisMonthlyChart").Accessible.name, data.bars)
        verify(TestApp.find(analysis, "analysisMonthlyChart").Accessible.description.indexOf("Amount") < 0)
    }

    function test_dialogsAreNamedByTheirTitles() {
        const settings = load("SettingsView", { language: "en" })
        TestApp.tap(Screen.reveal(TestApp, TestApp.find(settings, "deleteAllExpensesButton")))
        const dialog = TestApp.find(settings, "resetDialog")
        tryCompare(dialog, "opened", true)
        compare(dialog.contentItem.Accessible.role, Accessible.Dialog)
        compare(dialog.contentItem.Accessible.name, "Delete all expenses?")
    }

    function test_checkableItems() {
        const settings = load("SettingsView", { language: "en" })
        const english = TestApp.find(settings, "languageRow-en")
        const russian = TestApp.find(settings, "languageRow-ru")
        verify(english.Accessible.checkable)
        verify(english.Accessible.checked)
        verify(!russian.Accessible.checked)
        // Radio controls of their own: the role and the check state the bridge reads are theirs.
        compare(english.Accessible.role, Accessible.RadioButton)
        verify(english.checked)
        verify(!russian.checked)
        TestApp.tap(Screen.reveal(TestApp, english))
        verify(english.checked, "a tap on the chosen language leaves it chosen")
        const toggle = TestApp.find(settings, "hapticsToggle")
        verify(toggle.Accessible.checkable)
        compare(toggle.Accessible.checked, true)
        TestApp.tap(Screen.reveal(TestApp, toggle))
        compare(toggle.Accessible.checked, false)
        compare(toggle.Accessible.name, "Haptic feedback")

        TestApp.reset({})
        TestApp.seed()
        const form = TestApp.loadScreen("AddExpenseView", testCase, {})
        const first = TestApp.find(form, "category-0")
        const second = TestApp.find(form, "category-1")
        verify(first.Accessible.checkable)
        compare(first.Accessible.role, Accessible.RadioButton, "one category of the set holds")
        verify(first.Accessible.checked, "the first category is preselected")
        TestApp.tap(second)
        verify(second.Accessible.checked)
        verify(!first.Accessible.checked)
    }

    function test_chartSummariesReadMoney() {
        const screen = load("AnalysisView", {})
        const category = food()
        TestApp.addExpense({ amount: 12.5, date: TestApp.localDate(2025, 3, 10, 9, 0, 0), category: category.id })
        TestApp.addExpense({ amount: 0.5, date: TestApp.localDate(2025, 3, 11, 9, 0, 0) })
        const ring = TestApp.find(screen, "analysisRing")
        compare(ring.Accessible.description, "Food: 12.50 €, Uncategorized: 0.50 €")
        const bars = TestApp.find(screen, "analysisMonthlyChart")
        verify(bars.Accessible.description.indexOf("13.00 €") >= 0, bars.Accessible.description)
        verify(bars.Accessible.description.indexOf("1300") < 0, "no cents")
    }

    function test_iconButtonsHaveTooltipsInTheInterfaceLanguage_data() {
        return [
            { tag: "en", language: "en", add: "Add expense", previous: "Previous month" },
            { tag: "ru", language: "ru", add: "Добавить расход", previous: "Предыдущий месяц" }
        ]
    }

    function test_iconButtonsHaveTooltipsInTheInterfaceLanguage(data) {
        const screen = load("ExpensesView", { language: data.language })
        const add = TestApp.find(screen, "addExpenseButton")
        compare(add.toolTip, data.add)
        compare(add.Accessible.name, data.add)
        verify(!add.ToolTip.visible)
        mouseMove(add, add.width / 2, add.height / 2)
        tryCompare(add.ToolTip, "visible", true)
        compare(add.ToolTip.text, data.add)
        compare(add.ToolTip.delay, 700, "shown after the desktop's tooltip delay")
        mouseMove(screen, 5, screen.height - 5)
        tryCompare(add.ToolTip, "visible", false)

        const previous = TestApp.find(screen, "previousMonthButton")
        previous.forceActiveFocus(Qt.TabFocusReason)
        tryCompare(previous.ToolTip, "visible", true)
        compare(previous.ToolTip.text, data.previous, "keyboard focus shows it too")
    }
}
