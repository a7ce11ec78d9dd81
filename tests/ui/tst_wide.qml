import QtQuick
import QtTest
import Purslet
import PursletTest

// Wide windows (above 1,000 points): the sections in a sidebar instead of the tab bar, the month
// list with the month's analysis beside it, the analysis tab in two columns. At phone width
// none of it shows.
TestCase {
    id: testCase
    name: "Wide"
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
        tryCompare(window, "width", width)
        tryCompare(window.contentItem, "width", width)
    }

    function rootAt(width, height, options) {
        resizeWindow(width, height)
        TestApp.reset(options || {})
        TestApp.seed()
        const categories = TestApp.categories()
        const food = categories.find(c => c.name === "Food")
        const transport = categories.find(c => c.name === "Transport")
        TestApp.addExpense({ amount: 12.5, date: TestApp.localDate(2025, 3, 14, 9, 0, 0), note: "Lunch", category: food.id })
        TestApp.addExpense({ amount: 30, date: TestApp.localDate(2025, 3, 10, 9, 0, 0), note: "Train", category: transport.id })
        const content = TestApp.loadRoot(testCase)
        tryVerify(() => content.rootView !== null)
        content.width = width
        content.height = height
        TestApp.settle(content)
        return content
    }

    function isShown(item) {
        for (let i = item; i; i = i.parent)
            if (!i.visible)
                return false
        return item.width > 0 && item.height > 0
    }

    function test_sidebarReplacesTheTabBar_data() {
        return [
            { tag: "1280", width: 1280, height: 800 },
            { tag: "1920", width: 1920, height: 1080 }
        ]
    }

    function test_sidebarReplacesTheTabBar(data) {
        const content = rootAt(data.width, data.height)
        const sidebar = TestApp.find(content, "sidebar")
        verify(isShown(sidebar), "the sidebar is shown")
        verify(!isShown(TestApp.find(content, "tabBar")), "the tab bar is gone")
        compare(sidebar.height, data.height)

        const expensesEntry = TestApp.find(content, "sidebar-expenses")
        tryCompare(TestApp.find(content, "sidebar-expenses-detail"), "text", "42.50 €")
        compare(TestApp.find(content, "sidebar-expenses-caption").text, "Items: 2")
        compare(expensesEntry.Accessible.name, "Expenses, 42.50 €")
        verify(expensesEntry.Accessible.selected)

        // The list and the month's analysis side by side, filling the width beside the sidebar.
        const list = TestApp.find(content, "expensesList")
        const panel = TestApp.find(content, "expensesAnalysisPanel")
        verify(isShown(list) && isShown(panel))
        const listLeft = list.mapToItem(null, 0, 0).x
        const panelLeft = panel.mapToItem(null, 0, 0).x
        compare(listLeft, sidebar.width, "the list starts at the sidebar")
        compare(listLeft + list.width, panelLeft, "the analysis stands right of the list")
        compare(panelLeft + panel.width, data.width, "and reaches the window's edge")
        verify(list.width > 400, "the list keeps a readable width")
        compare(list.mapToItem(null, 0, 0).y, panel.mapToItem(null, 0, 0).y, "both start under the bar")

        const ring = TestApp.find(panel, "analysisRing")
        tryVerify(() => isShown(ring))
        compare(ring.values.length, 2)
        const rows = TestApp.findAll(panel, "analysisSliceRow")
        compare(rows.length, 2)
        compare(rows[0].name, "Transport")
        compare(rows[0].amountText, "30.00 €")

        // A new expense shows in the list's total, the sidebar and the panel's ring at once.
        const food = TestApp.categories().find(c => c.name === "Food")
        TestApp.addExpense({ amount: 7.5, date: TestApp.localDate(2025, 3, 15, 9, 0, 0), note: "", category: food.id })
        tryCompare(TestApp.find(content, "sidebar-expenses-detail"), "text", "50.00 €")
        tryCompare(TestApp.find(panel, "analysisRingTotal"), "text", "50.00 €")
    }

    function test_panelFollowsTheShownMonth() {
        const content = rootAt(1280, 800)
        const panel = TestApp.find(content, "expensesAnalysisPanel")
        tryCompare(TestApp.findAll(panel, "analysisSliceRow"), "length", 2)
        keySequence("Ctrl+Left")
        tryVerify(() => isShown(TestApp.find(panel, "analysisEmptyCard")))
        compare(TestApp.findAll(panel, "analysisSliceRow").length, 0)
        tryCompare(TestApp.find(content, "sidebar-expenses-detail"), "text", "0.00 €")
        keySequence("Ctrl+Right")
        tryCompare(TestApp.findAll(panel, "analysisSliceRow"), "length", 2)
    }

    function test_sidebarEntriesSwitchSectionsByTapAndKeyboard() {
        const content = rootAt(1280, 800)
        const root = content.rootView
        TestApp.tap(TestApp.find(content, "sidebar-analysis"))
        compare(root.viewModel.selectedTab, 1)
        verify(TestApp.find(content, "sidebar-analysis").Accessible.selected)

        // Tab reaches the entries; the arrows move along them and Space selects.
        const entry = TestApp.find(content, "sidebar-analysis")
        entry.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Down)
        const settings = TestApp.find(content, "sidebar-settings")
        verify(settings.activeFocus, "Down moves to the next entry")
        keyClick(Qt.Key_Space)
        compare(root.viewModel.selectedTab, 2)
        verify(settings.activeFocus, "a section chosen from the sidebar keeps the focus there")
        keyClick(Qt.Key_Up)
        keyClick(Qt.Key_Up)
        verify(TestApp.find(content, "sidebar-expenses").activeFocus)
        keyClick(Qt.Key_Return)
        compare(root.viewModel.selectedTab, 0)

        // From the page, Tab (forward or back) reaches the sidebar.
        root.screenAt(0).focusContent()
        let reached = false
        for (let i = 0; i < 40 && !reached; ++i) {
            keyClick(Qt.Key_Tab)
            reached = TestApp.find(content, "sidebar-expenses").activeFocus
                || TestApp.find(content, "sidebar-analysis").activeFocus
                || TestApp.find(content, "sidebar-settings").activeFocus
        }
        verify(reached, "Tab reaches the sidebar")
    }

    function test_analysisTabInTwoColumns() {
        const content = rootAt(1920, 1080)
        keySequence("Ctrl+2")
        const screen = content.rootView.screenAt(1)
        tryVerify(() => screen !== null)
        const ring = TestApp.find(screen, "analysisRingCard")
        const bars = TestApp.find(screen, "analysisMonthlyCard")
        tryVerify(() => isShown(bars) && isShown(ring))
        TestApp.settle(content)
        const ringAt = ring.mapToItem(null, 0, 0)
        const barsAt = bars.mapToItem(null, 0, 0)
        verify(barsAt.x >= ringAt.x + ring.width, "the bars stand right of the ring")
        compare(barsAt.y, TestApp.find(screen, "analysisMonthCard").mapToItem(null, 0, 0).y, "at the top")
        verify(barsAt.y + bars.height <= 1080, "the bars are not cut off")
        compare(Math.round(bars.width), Math.round(ring.width), "two equal columns")
    }

    function test_phoneWidthIsUnchanged() {
        const content = rootAt(390, 844)
        verify(!isShown(TestApp.find(content, "sidebar")), "no sidebar")
        verify(isShown(TestApp.find(content, "tabBar")))
        compare(TestApp.find(content, "tabBar").height, 60)
        verify(!isShown(TestApp.find(content, "expensesAnalysisPanel")), "no analysis beside the list")
        compare(TestApp.find(content, "expensesList").width, 390)
        keySequence("Ctrl+2")
        const screen = content.rootView.screenAt(1)
        tryVerify(() => screen !== null)
        const ring = TestApp.find(screen, "analysisRingCard")
        const bars = TestApp.find(screen, "analysisMonthlyCard")
        tryVerify(() => isShown(bars))
        TestApp.settle(content)
        compare(bars.width, ring.width, "one column")
        verify(bars.mapToItem(null, 0, 0).y > ring.mapToItem(null, 0, 0).y, "the bars below the ring")
    }

    // The month list's rows in a wide window read as a table: the category, the note and the
    // amount each in a column that starts (or, for the amount, ends) at the same place in every
    // row, with a note or without, a long category name or a short one; at phone width the note
    // stays under the name.
    function test_rowsInAlignedColumns_data() {
        return [
            { tag: "1280", width: 1280, height: 800, columns: true },
            { tag: "1920", width: 1920, height: 1080, columns: true },
            { tag: "phone", width: 390, height: 844, columns: false }
        ]
    }

    function test_rowsInAlignedColumns(data) {
        resizeWindow(data.width, data.height)
        TestApp.reset({})
        TestApp.seed()
        const categories = TestApp.categories()
        const food = categories.find(c => c.name === "Food")
        const entertainment = categories.find(c => c.name === "Entertainment")
        TestApp.addExpense({ amount: 12.5, date: TestApp.localDate(2025, 3, 14, 9, 0, 0), note: "Lunch", category: food.id })
        TestApp.addExpense({ amount: 1234.56, date: TestApp.localDate(2025, 3, 14, 8, 0, 0), note: "", category: entertainment.id })
        TestApp.addExpense({ amount: 3, date: TestApp.localDate(2025, 3, 10, 9, 0, 0), note: "A note long enough to be cut off at the end of its column, whatever the width", category: food.id })
        const content = TestApp.loadRoot(testCase)
        tryVerify(() => content.rootView !== null)
        content.width = data.width
        content.height = data.height
        TestApp.settle(content)
        const rows = TestApp.findAll(content, "expenseRow")
        compare(rows.length, 3)
        const box = (row, id) => {
            const item = TestApp.find(row, id)
            return item.mapToItem(null, 0, 0, item.width, item.height)
        }
        if (data.columns) {
            for (const row of rows.slice(1)) {
                compare(box(row, "expenseName").x, box(rows[0], "expenseName").x, "the categories start in line")
                compare(box(row, "expenseNote").x, box(rows[0], "expenseNote").x, "the notes start in line")
                compare(box(row, "expenseAmount").x + box(row, "expenseAmount").width,
                        box(rows[0], "expenseAmount").x + box(rows[0], "expenseAmount").width, "the amounts end in line")
                compare(box(row, "expenseNote").y, box(row, "expenseName").y, "the note beside its category")
            }
            for (const row of rows) {
                const amount = TestApp.find(row, "expenseAmount")
                compare(amount.horizontalAlignment, Text.AlignRight)
                verify(amount.contentWidth <= amount.width, "the amount fits its column: " + amount.text)
                const note = TestApp.find(row, "expenseNote")
                verify(box(row, "expenseName").x + box(row, "expenseName").width <= box(row, "expenseNote").x,
                       "the category does not run into the note")
                verify(box(row, "expenseNote").x + note.width <= box(row, "expenseAmount").x,
                       "the note stops before the amount")
            }
        } else {
            const noted = rows.find(row => TestApp.find(row, "expenseNote").text === "Lunch")
            verify(box(noted, "expenseNote").y > box(noted, "expenseName").y, "the note under the name")
            compare(box(noted, "expenseNote").x, box(noted, "expenseName").x)
        }
    }
}
