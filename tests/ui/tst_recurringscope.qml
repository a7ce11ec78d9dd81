import QtQuick
import QtTest
import Purslet
import PursletTest

// Planned rows of a recurring rule in the month list, and the question their Delete and Edit
// ask ("This one", "This and following", "All"), answered from the keyboard.
TestCase {
    id: testCase
    name: "RecurringScope"
    width: 390
    height: 844
    visible: true
    when: windowShown

    // The harness's today is Saturday 15 March 2025: a weekly pass from Thursday the 13th plans
    // the 20th and the 27th in March (temporary data: the 13th does not arrive).
    function load(properties) {
        TestApp.reset({})
        verify(TestApp.addRule({ amountCents: 4200, start: "2025-03-13", frequency: "weekly", note: "Pass" }) > 0)
        const screen = TestApp.loadScreen("ExpensesView", testCase, properties || {})
        verify(screen !== null)
        settle(screen)
        return screen
    }

    function settle(screen) {
        TestApp.find(screen, "expensesList").forceLayout()
        TestApp.settle(screen)
    }

    function plannedSymbols(screen) {
        settle(screen)
        return TestApp.findAll(screen, "plannedSymbol").length
    }

    function focusedButton(screen, name) {
        return TestApp.find(screen, name).activeFocus
    }

    function askDelete(screen, row) {
        screen.focusRow(row)
        keyClick(Qt.Key_Delete)
        const question = TestApp.find(screen, "recurringScopeQuestion")
        tryVerify(() => question.opened)
        tryVerify(() => focusedButton(screen, "scopeThisOneButton"), 1000, "the narrowest answer has the focus")
        return question
    }

    function test_plannedRowsAreDrawnAndReadAsPlanned() {
        const screen = load()
        compare(plannedSymbols(screen), 2)
        compare(screen.viewModel.itemCount, 0)
        compare(TestApp.find(screen, "monthTotal").text, "0.00 €")
        compare(TestApp.find(screen, "monthPlanned").text, "Planned: 84.00 €")
        const list = TestApp.find(screen, "expensesList")
        const cell = list.itemAtIndex(0)
        verify(cell.Accessible.name.indexOf("Planned") === 0, cell.Accessible.name)
        verify(cell.Accessible.name.indexOf("42.00 €") > 0, cell.Accessible.name)
        // Drawn in the secondary colour, never faded as a whole: the texts keep a readable
        // contrast against the row.
        const shown = TestApp.find(cell, "expenseRow")
        compare(shown.opacity, 1)
        compare(TestApp.find(cell, "expenseName").color, Theme.secondaryLabel)
        compare(TestApp.find(cell, "expenseAmount").color, Theme.secondaryLabel)
        const totals = TestApp.findAll(screen, "dayTotal").filter(item => item.text.length > 0)
        compare(totals.length, 0, "a day of planned rows only shows no total")
        verify(!TestApp.find(screen, "emptyTitle").visible, "a month of planned rows is not shown as empty")
    }

    function test_deletingAllFromTheKeysAndUndo() {
        const screen = load()
        const question = askDelete(screen, 0)
        compare(TestApp.find(screen, "scopeQuestionMessage").text, "Expenses already added stay as they are.")
        keyClick(Qt.Key_Down)
        verify(focusedButton(screen, "scopeFollowingButton"))
        keyClick(Qt.Key_Down)
        verify(focusedButton(screen, "scopeAllButton"))
        keyClick(Qt.Key_Return)
        tryVerify(() => !question.visible)
        tryVerify(() => focusedButton(screen, "undoDeleteButton"), 1000, "the focus waits on Undo")
        compare(TestApp.rules().length, 0)
        compare(plannedSymbols(screen), 0, "the planned rows vanish at once")
        verify(TestApp.find(screen, "emptyTitle").visible, "the month is empty without them")
        tryCompare(TestApp.find(screen, "undoMessage"), "text", "Recurring expense deleted")
        tryCompare(TestApp.find(screen, "undoBanner"), "slide", 0)
        TestApp.tap(TestApp.find(screen, "undoDeleteButton"))
        compare(TestApp.rules().length, 1)
        compare(plannedSymbols(screen), 2)
    }

    function test_deletingThisOneAndFollowing() {
        const screen = load()
        // The 27th (newest first) alone: the rule keeps the 20th.
        askDelete(screen, 0)
        keyClick(Qt.Key_Return)
        tryCompare(TestApp.rules()[0], "exceptions", 1)
        compare(plannedSymbols(screen), 1)
        // From the 20th on: the rule ends the day before.
        askDelete(screen, 0)
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Return)
        compare(TestApp.rules()[0].end, "2025-03-19")
        compare(plannedSymbols(screen), 0)
        compare(TestApp.expenses().length, 0, "nothing planned was ever stored")
    }

    function test_escapeLeavesEverythingAsItWas() {
        const screen = load()
        const question = askDelete(screen, 1)
        keyClick(Qt.Key_Escape)
        tryVerify(() => !question.visible)
        compare(screen.viewModel.scopeQuestionShown, false)
        compare(TestApp.rules()[0].exceptions, 0)
        compare(plannedSymbols(screen), 2)
        verify(!screen.viewModel.undoVisible)
    }

    function test_aWideWindowEditsThePlannedOccurrenceInItsPanel() {
        const screen = load({ wide: true })
        screen.focusRow(0)
        keyClick(Qt.Key_Return)
        tryVerify(() => focusedButton(screen, "scopeThisOneButton"))
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Return) // this and following
        const panel = TestApp.find(screen, "addExpensePanel")
        tryVerify(() => panel.visible)
        compare(panel.form.viewModel.title, "Edit Expense")
        compare(panel.form.viewModel.amountText, "42")
        panel.form.viewModel.amountText = "45"
        panel.form.viewModel.save()
        tryVerify(() => !panel.visible)
        compare(TestApp.rules().length, 2)
        compare(TestApp.rules()[1].start, "2025-03-27")
        compare(TestApp.rules()[1].amountCents, 4500)
    }

    function test_aFullSwipeAsksTooAndTheRowComesBack() {
        const screen = load()
        const list = TestApp.find(screen, "expensesList")
        const cell = list.itemAtIndex(0)
        TestApp.swipe(TestApp.find(cell, "expenseRow"), -cell.width * 0.8)
        const question = TestApp.find(screen, "recurringScopeQuestion")
        tryVerify(() => question.opened)
        tryCompare(cell, "offset", 0) // back in place while the question is asked
        TestApp.tap(TestApp.find(screen, "scopeCancelButton"))
        tryVerify(() => !question.visible)
        compare(TestApp.rules()[0].exceptions, 0)
        compare(plannedSymbols(screen), 2)
    }

    function test_editingThisOneFromTheKeys() {
        const screen = load()
        screen.focusRow(1) // the 20th
        keyClick(Qt.Key_Return)
        const question = TestApp.find(screen, "recurringScopeQuestion")
        tryVerify(() => question.opened)
        compare(TestApp.find(screen, "scopeQuestionTitle").text, "Change a Recurring Expense")
        tryVerify(() => focusedButton(screen, "scopeThisOneButton"))
        keyClick(Qt.Key_Return)
        tryVerify(() => screen.viewModel.showingAdd)
        tryVerify(() => TestApp.find(screen, "amountField") !== null)
        TestApp.advanceTime(400) // the form focuses its amount after 0.35 seconds
        const field = TestApp.find(screen, "amountField")
        tryVerify(() => field.activeFocus)
        compare(field.text, "42")
        compare(TestApp.find(screen, "dateField").enabled, false, "a planned occurrence keeps its day")
        TestApp.clearText(field)
        TestApp.typeText(field, "50")
        keyClick(Qt.Key_Return)
        tryVerify(() => !screen.viewModel.showingAdd)
        compare(TestApp.rules()[0].amountCents, 4200, "the rule keeps its amount")
        compare(TestApp.rules()[0].exceptions, 1)
        settle(screen)
        const list = TestApp.find(screen, "expensesList")
        verify(list.itemAtIndex(1).Accessible.name.indexOf("50.00 €") > 0, list.itemAtIndex(1).Accessible.name)
        verify(list.itemAtIndex(0).Accessible.name.indexOf("42.00 €") > 0)
        compare(TestApp.expenses().length, 0)
    }
}
