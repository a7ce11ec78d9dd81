import QtQuick
import QtTest
import Purslet
import PursletTest

// The expenses tab as a user drives it: adding from an empty month, the day groups and totals,
// deleting by swipe and by context menu, the six-second undo, the shared month (failed saves: tst_failedsaves.qml).
TestCase {
    id: testCase
    name: "ExpensesView"
    width: 390
    height: 844
    visible: true
    when: windowShown

    // 2025-03-15 12:00 in Berlin, the harness's "now".
    readonly property real now: TestApp.localDate(2025, 3, 15, 12, 0, 0)

    function load(options) {
        TestApp.reset(options || {})
        const screen = TestApp.loadScreen("ExpensesView", testCase)
        verify(screen !== null)
        return screen
    }

    function food() {
        return TestApp.addCategory({ name: "Food", emoji: "🍔", colorHex: "#F97316", sortOrder: 0, localizationKey: "Food" })
    }

    // The list lays out model changes on its next frame; a user sees them then.
    function settle(screen) {
        TestApp.find(screen, "expensesList").forceLayout()
    }

    // Visible items by identifier, top to bottom as the user sees them.
    function ordered(screen, identifier) {
        settle(screen)
        const found = TestApp.findAll(screen, identifier)
        const top = item => item.mapToItem(null, 0, 0).y
        return found.sort((a, b) => top(a) - top(b))
    }

    function texts(screen, identifier) {
        return ordered(screen, identifier).map(item => item.text)
    }

    function rows(screen) {
        return ordered(screen, "expenseRow")
    }

    // Taps "Undo" once the banner has moved in.
    function tapUndo(screen) {
        tryCompare(TestApp.find(screen, "undoBanner"), "slide", 0)
        TestApp.tap(TestApp.find(screen, "undoDeleteButton"))
    }

    function amounts(screen) {
        return rows(screen).map(row => TestApp.find(row, "expenseAmount").text)
    }

    function textOf(screen, identifier) {
        return TestApp.find(screen, identifier).text
    }

    // The visible menu item that reads `label` (menu items carry no identifier).
    function menuItem(label) {
        function walk(item) {
            if (!item)
                return null
            if (item.visible && item.text === label && item.highlighted !== undefined)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = walk(item.children[i])
                if (found)
                    return found
            }
            return null
        }
        return walk(testCase.Window.window.contentItem)
    }

    function openForm(screen, identifier) {
        TestApp.tap(TestApp.find(screen, identifier || "addExpenseButton"))
        const sheet = TestApp.find(screen, "addExpenseSheet")
        tryCompare(sheet, "opened", true)
        return sheet
    }

    function test_addingFromAnEmptyMonth() {
        const screen = load()
        const category = food()
        compare(textOf(screen, "emptyTitle"), "No expenses yet")
        compare(textOf(screen, "emptyMessage"), "Add your first expense for this month.")
        compare(textOf(screen, "monthTotal"), "0.00 €")
        compare(textOf(screen, "monthItemCount"), "Items: 0")
        compare(rows(screen).length, 0)

        const sheet = openForm(screen, "addExpenseEmptyButton")
        compare(TestApp.haptics(), ["lightImpact"])
        TestApp.typeText(TestApp.find(sheet.contentItem, "amountField"), "12,5")
        TestApp.typeText(TestApp.find(sheet.contentItem, "noteField"), "  lunch, \"big\"\nsecond line ")
        TestApp.tap(TestApp.find(sheet.contentItem, "saveButton"))
        tryCompare(sheet, "visible", false)

        compare(amounts(screen), ["12.50 €"])
        compare(texts(screen, "dayTitle"), ["Today"])
        compare(texts(screen, "dayTotal"), ["12.50 €"])
        compare(textOf(screen, "monthTotal"), "12.50 €")
        compare(textOf(screen, "monthItemCount"), "Items: 1")
        compare(TestApp.find(screen, "emptyTitle").visible, false)
        compare(TestApp.haptics(), ["lightImpact", "success"])

        const stored = TestApp.expenses()
        compare(stored.length, 1)
        compare(stored[0].amountCents, 1250)
        compare(stored[0].date, now)
        compare(stored[0].createdAt, now)
        compare(stored[0].note, "lunch, \"big\"\nsecond line")
        compare(stored[0].category, category.id)
        verify(!TestApp.hasUnsavedChanges())
    }

    function test_proposedDate_data() {
        return [
            { tag: "current month proposes now", steps: 0, expected: [2025, 3, 15, 12, 0, 0] },
            { tag: "an earlier month proposes its first instant", steps: -1, expected: [2025, 2, 1, 0, 0, 0] },
            { tag: "a later month proposes its first instant", steps: 2, expected: [2025, 5, 1, 0, 0, 0] }
        ]
    }

    function test_proposedDate(data) {
        const screen = load()
        const button = TestApp.find(screen, data.steps < 0 ? "previousMonthButton" : "nextMonthButton")
        for (let i = 0; i < Math.abs(data.steps); ++i)
            TestApp.tap(button)
        const sheet = openForm(screen)
        TestApp.typeText(TestApp.find(sheet.contentItem, "amountField"), "7")
        TestApp.tap(TestApp.find(sheet.contentItem, "saveButton"))
        tryCompare(sheet, "visible", false)
        const e = data.expected
        compare(TestApp.expenses()[0].date, TestApp.localDate(e[0], e[1], e[2], e[3], e[4], e[5]))
        compare(amounts(screen), ["7.00 €"], "the new expense shows in the month it was added to")
    }

    function test_cancelChangesNothing() {
        const screen = load()
        const sheet = openForm(screen)
        TestApp.typeText(TestApp.find(sheet.contentItem, "amountField"), "5")
        TestApp.tap(TestApp.find(sheet.contentItem, "cancelButton"))
        tryCompare(sheet, "visible", false)
        compare(TestApp.expenses().length, 0)
        verify(!TestApp.hasUnsavedChanges())
        compare(TestApp.haptics(), ["lightImpact", "lightImpact"])

        // A new presentation starts from empty texts.
        const again = openForm(screen)
        compare(TestApp.find(again.contentItem, "amountField").text, "")
        compare(TestApp.find(again.contentItem, "saveButton").enabled, false)
    }

    function test_daysNewestFirstWithTheirTotals() {
        const screen = load()
        TestApp.addExpense({ amount: 1.5, date: TestApp.localDate(2025, 3, 5, 9, 0, 0), note: "5th morning" })
        TestApp.addExpense({ amount: 2.25, date: TestApp.localDate(2025, 3, 3, 12, 0, 0), note: "3rd" })
        TestApp.addExpense({ amount: 10, date: TestApp.localDate(2025, 3, 5, 18, 0, 0), note: "5th evening" })
        TestApp.addExpense({ amount: 19.99, date: TestApp.localDate(2025, 3, 14, 23, 59, 59), legacy: true })
        TestApp.addExpense({ amount: 99, date: TestApp.localDate(2025, 4, 1, 0, 0, 0), note: "April" })
        TestApp.addExpense({ amount: 98, date: TestApp.localDate(2025, 2, 28, 23, 59, 59), note: "February" })

        compare(texts(screen, "dayTitle"), ["Yesterday", "March 5", "March 3"])
        compare(texts(screen, "dayTotal"), ["19.99 €", "11.50 €", "2.25 €"])
        compare(amounts(screen), ["19.99 €", "10.00 €", "1.50 €", "2.25 €"])
        compare(textOf(screen, "monthTotal"), "33.74 €")
        compare(textOf(screen, "monthItemCount"), "Items: 4")
        compare(texts(screen, "expenseName"), ["Uncategorized", "Uncategorized", "Uncategorized", "Uncategorized"])
    }

    function test_dayTitlesFollowMidnight() {
        const screen = load({ now: TestApp.localDate(2025, 3, 15, 23, 59, 0) })
        TestApp.addExpense({ amount: 1, date: TestApp.localDate(2025, 3, 15, 23, 0, 0) })
        TestApp.addExpense({ amount: 2, date: TestApp.localDate(2025, 3, 14, 10, 0, 0) })
        compare(texts(screen, "dayTitle"), ["Today", "Yesterday"])
        TestApp.advanceTime(2 * 60 * 1000)
        compare(texts(screen, "dayTitle"), ["Yesterday", "March 14"])
        TestApp.advanceTime(24 * 3600 * 1000)
        compare(texts(screen, "dayTitle"), ["March 15", "March 14"])
    }

    function test_deleteByFullSwipeAndUndo() {
        const screen = load()
        const category = food()
        const created = TestApp.localDate(2025, 3, 1, 8, 0, 0)
        const date = TestApp.localDate(2025, 3, 10, 19, 30, 15)
        TestApp.addExpense({ amount: 12.34, date: date, note: "dinner ☕", category: category.id, createdAt: created })
        TestApp.addExpense({ amount: 1, date: TestApp.localDate(2025, 3, 2, 10, 0, 0), note: "keep" })
        compare(rows(screen).length, 2)

        TestApp.swipe(rows(screen)[0], -300)
        tryCompare(screen.viewModel, "undoVisible", true)
        compare(TestApp.haptics(), ["warning"])
        compare(amounts(screen), ["1.00 €"])
        compare(texts(screen, "dayTitle"), ["March 2"])
        compare(textOf(screen, "monthTotal"), "1.00 €")
        compare(TestApp.expenses().length, 1)
        verify(!TestApp.hasUnsavedChanges())
        const banner = TestApp.find(screen, "undoDeleteButton")
        tryCompare(banner, "visible", true)
        compare(textOf(screen, "undoMessage"), "Expense deleted")

        TestApp.advanceTime(5000)
        tapUndo(screen)
        compare(screen.viewModel.undoVisible, false)
        compare(TestApp.haptics(), ["warning", "success"])
        compare(amounts(screen), ["12.34 €", "1.00 €"])
        compare(texts(screen, "dayTitle"), ["March 10", "March 2"])
        const restored = TestApp.expenses()[0]
        compare(restored.note, "dinner ☕")
        compare(restored.date, date)
        compare(restored.createdAt, created)
        compare(restored.category, category.id)
        compare(restored.amountCents, 1234)
        verify(!TestApp.hasUnsavedChanges())
        tryCompare(banner, "visible", false)
    }

    function test_deleteByRevealedButton() {
        const screen = load()
        TestApp.addExpense({ amount: 3, date: TestApp.localDate(2025, 3, 12, 10, 0, 0) })
        TestApp.swipe(rows(screen)[0], -80)
        const button = TestApp.find(screen, "deleteExpenseButton")
        tryCompare(button, "visible", true)
        compare(TestApp.expenses().length, 1, "a short swipe only reveals the button")
        let cell = rows(screen)[0]
        while (cell.offset === undefined)
            cell = cell.parent
        tryCompare(cell, "offset", -cell.actionWidth) // the row settles open
        TestApp.tap(button)
        compare(TestApp.expenses().length, 0)
        compare(rows(screen).length, 0)
        compare(textOf(screen, "emptyTitle"), "No expenses yet")
        tryCompare(screen.viewModel, "undoVisible", true)
    }

    function test_deleteFromTheContextMenu_data() {
        return [{ tag: "long press", way: "press" }, { tag: "right click", way: "right" },
                { tag: "Menu key", way: "menuKey" }, { tag: "Shift+F10", way: "shiftF10" }]
    }

    function test_deleteFromTheContextMenu(data) {
        const screen = load()
        TestApp.addExpense({ amount: 4, date: TestApp.localDate(2025, 3, 12, 10, 0, 0), note: "first" })
        TestApp.addExpense({ amount: 5, date: TestApp.localDate(2025, 3, 11, 10, 0, 0), note: "second" })
        const row = rows(screen)[1]
        if (data.way === "right")
            TestApp.rightClick(row)
        else if (data.way === "press")
            TestApp.longPress(row)
        else {
            screen.focusRow(1)
            if (data.way === "menuKey")
                keyClick(Qt.Key_Menu)
            else
                keyClick(Qt.Key_F10, Qt.ShiftModifier)
        }
        let item = null
        tryVerify(() => (item = menuItem("Delete")) !== null)
        compare(TestApp.expenses().length, 2, "the menu alone deletes nothing")
        TestApp.tap(item)
        compare(TestApp.expenses().map(e => e.note), ["first"])
        compare(amounts(screen), ["4.00 €"])
        compare(TestApp.haptics(), ["warning"])
        tryCompare(screen.viewModel, "undoVisible", true)
    }

    function test_bannerLeavesSixSecondsAfterTheDeletion() {
        const screen = load()
        TestApp.addExpense({ amount: 4, date: TestApp.localDate(2025, 3, 12, 10, 0, 0) })
        TestApp.swipe(rows(screen)[0], -300)
        tryCompare(screen.viewModel, "undoVisible", true)
        TestApp.advanceTime(5999)
        compare(screen.viewModel.undoVisible, true)
        TestApp.advanceTime(1)
        compare(screen.viewModel.undoVisible, false)
        tryCompare(TestApp.find(screen, "undoBanner"), "visible", false)
        compare(TestApp.expenses().length, 0)
    }

    function test_twoDeletionsInARow() {
        const screen = load()
        TestApp.addExpense({ amount: 1, date: TestApp.localDate(2025, 3, 12, 10, 0, 0), note: "A" })
        TestApp.addExpense({ amount: 2, date: TestApp.localDate(2025, 3, 11, 10, 0, 0), note: "B" })
        TestApp.swipe(rows(screen)[0], -300)
        TestApp.advanceTime(3000)
        TestApp.swipe(rows(screen)[0], -300)
        compare(TestApp.expenses().length, 0)

        TestApp.advanceTime(3000) // A's timer runs out; the banner now belongs to B
        compare(screen.viewModel.undoVisible, true)
        TestApp.advanceTime(2999)
        compare(screen.viewModel.undoVisible, true)
        tapUndo(screen)
        compare(TestApp.expenses().map(e => e.note), ["B"], "only the newer deletion comes back")
        compare(screen.viewModel.undoVisible, false)
        TestApp.advanceTime(10000)
        compare(TestApp.expenses().map(e => e.note), ["B"])
    }

    function test_bannerStaysAcrossMonthSwitches() {
        const screen = load()
        TestApp.addExpense({ amount: 8, date: TestApp.localDate(2025, 3, 12, 10, 0, 0), note: "March" })
        TestApp.swipe(rows(screen)[0], -300)
        tryCompare(screen.viewModel, "undoVisible", true)
        TestApp.tap(TestApp.find(screen, "nextMonthButton"))
        compare(TestApp.setting("selectedMonth"), TestApp.localDate(2025, 4, 1))
        compare(screen.viewModel.undoVisible, true)
        tapUndo(screen)
        compare(rows(screen).length, 0, "April stays empty")
        compare(TestApp.expenses().map(e => e.note), ["March"])
        TestApp.tap(TestApp.find(screen, "previousMonthButton"))
        compare(amounts(screen), ["8.00 €"])
    }

    // Switching months shows the new month in the rows already built: every row, day header and
    // total reads the new month's, an empty month shows its empty state, and nothing of the month
    // before stays (a row swiped open, the scroll position).
    function test_anotherMonthInTheSameRows() {
        const screen = load()
        const category = food()
        TestApp.addExpense({ amount: 1.5, date: TestApp.localDate(2025, 3, 14, 9, 0, 0), note: "m14" })
        TestApp.addExpense({ amount: 2, date: TestApp.localDate(2025, 3, 5, 9, 0, 0), note: "m5" })
        TestApp.addExpense({ amount: 3, date: TestApp.localDate(2025, 2, 20, 9, 0, 0), category: category.id })
        TestApp.addExpense({ amount: 4, date: TestApp.localDate(2025, 2, 20, 8, 0, 0) })
        TestApp.addExpense({ amount: 5, date: TestApp.localDate(2025, 2, 11, 8, 0, 0) })
        const list = TestApp.find(screen, "expensesList")
        const built = rows(screen)
        compare(built.length, 2)
        TestApp.swipe(built[0], -80)
        let cell = built[0]
        while (cell.offset === undefined)
            cell = cell.parent
        tryCompare(cell, "offset", -cell.actionWidth)

        const months = [
            { button: "previousMonthButton", title: "February 2025", days: ["February 20", "February 11"],
              totals: ["7.00 €", "5.00 €"], amounts: ["3.00 €", "4.00 €", "5.00 €"],
              names: ["Food", "Uncategorized", "Uncategorized"] },
            { button: "previousMonthButton", title: "January 2025", days: [], totals: [], amounts: [], names: [] },
            { button: "nextMonthButton", title: "February 2025", days: ["February 20", "February 11"],
              totals: ["7.00 €", "5.00 €"], amounts: ["3.00 €", "4.00 €", "5.00 €"],
              names: ["Food", "Uncategorized", "Uncategorized"] },
            { button: "nextMonthButton", title: "March 2025", days: ["Yesterday", "March 5"],
              totals: ["1.50 €", "2.00 €"], amounts: ["1.50 €", "2.00 €"], names: ["Uncategorized", "Uncategorized"] }
        ]
        // Every row shown on the way is one built for March or, for a longer month, added to them.
        const known = built.slice()
        for (const month of months) {
            TestApp.tap(TestApp.find(screen, month.button))
            for (const row of rows(screen)) {
                if (month === months[0] && !known.includes(row))
                    known.push(row)
                verify(known.includes(row), "a row built again for " + month.title)
            }
            if (month === months[0])
                compare(known.length, 3, "February's third row is the only one added")
            compare(textOf(screen, "monthTitle"), month.title)
            compare(texts(screen, "dayTitle"), month.days, month.title)
            compare(texts(screen, "dayTotal"), month.totals, month.title)
            compare(amounts(screen), month.amounts, month.title)
            compare(texts(screen, "expenseName"), month.names, month.title)
            compare(TestApp.findAll(screen, "emptyTitle").length, month.amounts.length === 0 ? 1 : 0, month.title)
            compare(TestApp.findAll(screen, "deleteExpenseButton").length, 0, "no row stays open: " + month.title)
        }
        compare(cell.offset, 0)

        // A long month scrolled down: the month before opens at its top.
        for (let i = 0; i < 60; ++i)
            TestApp.addExpense({ amount: 1, date: TestApp.localDate(2025, 3, 1 + i % 12, 10, i % 60, 0) })
        list.contentY = list.originY + 2000
        settle(screen)
        screen.shiftMonth(-1) // as Ctrl+Left does
        settle(screen)
        verify(list.atYBeginning, "at the top: " + list.contentY + " from " + list.originY)
        const title = TestApp.find(screen, "monthTitle")
        verify(title.mapToItem(list, 0, 0).y >= 0, "the month's title shows")
        compare(texts(screen, "dayTitle"), ["February 20", "February 11"])
    }

    function test_monthSharedThroughTheSetting() {
        // A stored month in the middle of February shows February and stays as stored.
        const screen = load({ settings: { selectedMonth: TestApp.localDate(2025, 2, 14, 15, 0, 0) } })
        TestApp.addExpense({ amount: 3, date: TestApp.localDate(2025, 2, 20, 10, 0, 0) })
        compare(textOf(screen, "monthTitle"), "February 2025")
        compare(amounts(screen), ["3.00 €"])
        compare(TestApp.setting("selectedMonth"), TestApp.localDate(2025, 2, 14, 15, 0, 0))
        // Another tab writing the month switches this one.
        TestApp.environment.selectedMonth = TestApp.localDate(2025, 3, 20)
        compare(textOf(screen, "monthTitle"), "March 2025")
        compare(rows(screen).length, 0)
        compare(TestApp.setting("selectedMonth"), TestApp.localDate(2025, 3, 1))
    }

    function test_hapticsOffPlaysNothing() {
        const screen = load({ settings: { hapticsEnabled: false } })
        TestApp.addExpense({ amount: 2, date: TestApp.localDate(2025, 3, 1, 9, 0, 0) })
        const sheet = openForm(screen)
        TestApp.typeText(TestApp.find(sheet.contentItem, "amountField"), "1")
        TestApp.tap(TestApp.find(sheet.contentItem, "saveButton"))
        tryCompare(sheet, "visible", false)
        TestApp.swipe(rows(screen)[0], -300)
        tapUndo(screen)
        TestApp.tap(TestApp.find(screen, "nextMonthButton"))
        compare(TestApp.haptics(), [])
    }

    function test_addButtonIsLabelled() {
        const screen = load({ language: "ru" })
        const button = TestApp.find(screen, "addExpenseButton")
        compare(button.Accessible.name, "Добавить расход")
        compare(textOf(screen, "navigationTitle"), "Расходы")
        compare(textOf(screen, "monthItemCount"), "Записей: 0")
        compare(textOf(screen, "monthTotal"), "0,00 €")
    }

    function test_aLongMonthScrollsWithFewDelegates() {
        const screen = load()
        for (let i = 0; i < 1000; ++i)
            TestApp.addExpense({ amount: 1 + i % 50, date: TestApp.localDate(2025, 3, 1 + i % 14, 8 + i % 12, i % 60, 0) })
        const list = TestApp.find(screen, "expensesList")
        compare(list.count, 1000)
        verify(rows(screen).length < 40, "only the rows on screen are built: " + rows(screen).length)
        // Every step of the way only about a screenful of rows exists.
        for (let y = 0; y < list.contentHeight; y += 2000) {
            list.contentY = y
            verify(rows(screen).length < 40, "rows built at " + y + ": " + rows(screen).length)
        }
        list.positionViewAtEnd()
        settle(screen)
        verify(list.itemAtIndex(999) !== null, "the last row is reachable")
        verify(rows(screen).length < 40)
    }
}
