import QtQuick
import QtTest
import Purslet
import PursletTest

// The Budgets screen driven from the keyboard: setting the overall budget with a carry-over,
// the reason a bad amount is refused, and "Remove Budget"; the month's summary under the total
// of the expenses tab; Settings opening the screen.
TestCase {
    id: testCase
    name: "BudgetsView"
    width: 390
    height: 844
    visible: true
    when: windowShown

    function openBudgets(language) {
        TestApp.reset({ seed: true, language: language || "en", now: TestApp.localDate(2025, 3, 20, 12, 0, 0) })
        const view = TestApp.loadScreen("BudgetsView", testCase, {})
        verify(view !== null)
        TestApp.settle(view)
        return view
    }

    // The overall row's symbol and each category's emoji stand in one leading place: every
    // row's name starts at the same edge, in both languages.
    function test_rowNamesStartAtOneEdge_data() {
        return [{ tag: "en", language: "en" }, { tag: "ru", language: "ru" }]
    }

    function test_rowNamesStartAtOneEdge(data) {
        const view = openBudgets(data.language)
        const rows = [TestApp.find(view, "budgetRow-0")]
            .concat(TestApp.categories().map(category => TestApp.find(view, "budgetRow-" + category.id)))
        verify(rows.length > 2)
        const starts = rows.map(row => {
            const title = TestApp.find(row, "rowTitle")
            verify(title.text.length > 0)
            return Math.round(title.mapToItem(view, 0, 0).x)
        })
        compare(starts.filter(x => x !== starts[0]), [], "name starts " + starts)
        const first = TestApp.categories()[0]
        const title = TestApp.find(rows[1], "rowTitle").text
        verify(title.length > 0 && title.indexOf(first.emoji) < 0, "the emoji is not part of the name's text: " + title)
    }

    function test_settingTheOverallBudgetFromTheKeyboard() {
        const view = openBudgets()
        const overall = TestApp.find(view, "budgetRow-0")
        tryVerify(() => overall.activeFocus, 1000, "the first row has the focus")
        compare(overall.value, "None")
        compare(overall.Accessible.name, "Overall budget, None")
        keyClick(Qt.Key_Return)
        tryCompare(view.viewModel, "editorOpen", true)
        const field = TestApp.find(view, "budgetAmountField")
        tryVerify(() => field.activeFocus)
        compare(field.Accessible.name, "Monthly Budget")

        TestApp.typeText(field, "abc")
        keyClick(Qt.Key_Return)
        const problem = TestApp.find(view, "budgetProblemText")
        tryVerify(() => problem.visible)
        compare(problem.text, "The amount is not a number.")
        verify(view.viewModel.editorOpen, "the editor stays open")

        TestApp.clearText(field)
        TestApp.typeText(field, "300")
        // Tab on to the carry-over choices; Space picks "Carry what was left".
        keyClick(Qt.Key_Tab)
        const none = TestApp.find(view, "budgetCarryOver-0")
        tryVerify(() => none.activeFocus)
        compare(none.Accessible.checked, true)
        keyClick(Qt.Key_Tab)
        tryVerify(() => TestApp.find(view, "budgetCarryOver-1").activeFocus)
        keyClick(Qt.Key_Space)
        compare(view.viewModel.carryOver, 1)
        field.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Return)
        tryCompare(view.viewModel, "editorOpen", false)
        const row = TestApp.find(view, "budgetRow-0")
        compare(row.value, "300.00 €")
        compare(row.subtitle, "Carry what was left")
        tryVerify(() => TestApp.find(view, "budgetRow-0").activeFocus, 1000, "the focus returns to the row")
    }

    function test_removeBudgetAndEscape() {
        const view = openBudgets()
        const food = TestApp.categories()[0]
        const key = food.id
        view.viewModel.edit(key)
        const field = TestApp.find(view, "budgetAmountField")
        tryVerify(() => field.activeFocus)
        verify(!TestApp.find(view, "removeBudgetButton").visible, "nothing to remove yet")
        TestApp.typeText(field, "50")
        keyClick(Qt.Key_Return)
        tryCompare(view.viewModel, "editorOpen", false)
        compare(TestApp.find(view, "budgetRow-" + key).value, "50.00 €")

        view.viewModel.edit(key)
        tryVerify(() => TestApp.find(view, "budgetAmountField").activeFocus)
        const remove = TestApp.find(view, "removeBudgetButton")
        verify(remove.visible)
        compare(remove.text, "Remove Budget")
        remove.forceActiveFocus(Qt.TabFocusReason)
        tryVerify(() => remove.activeFocus)
        keyClick(Qt.Key_Space)
        tryCompare(view.viewModel, "editorOpen", false)
        compare(TestApp.find(view, "budgetRow-" + key).value, "None")

        // Escape leaves the editor without a change.
        view.viewModel.edit(key)
        tryVerify(() => TestApp.find(view, "budgetAmountField").activeFocus)
        TestApp.typeText(TestApp.find(view, "budgetAmountField"), "70")
        keyClick(Qt.Key_Escape)
        tryCompare(view.viewModel, "editorOpen", false)
        compare(TestApp.find(view, "budgetRow-" + key).value, "None")
    }

    function test_theScreenInRussian() {
        const view = openBudgets("ru")
        const overall = TestApp.find(view, "budgetRow-0")
        compare(overall.title, "Общий бюджет")
        compare(overall.value, "Нет")
        view.viewModel.edit(0)
        const field = TestApp.find(view, "budgetAmountField")
        tryVerify(() => field.activeFocus)
        TestApp.typeText(field, "-5")
        keyClick(Qt.Key_Return)
        compare(TestApp.find(view, "budgetProblemText").text, "Сумма не может быть отрицательной.")
        TestApp.clearText(field)
        TestApp.typeText(field, "300,50")
        keyClick(Qt.Key_Return)
        tryCompare(view.viewModel, "editorOpen", false)
        compare(TestApp.find(view, "budgetRow-0").value, "300,50 €")
    }

    function test_theSummaryUnderTheMonthTotal() {
        TestApp.reset({ language: "en", now: TestApp.localDate(2025, 3, 20, 12, 0, 0) })
        TestApp.addExpense({ amount: 140, date: TestApp.localDate(2025, 3, 2, 12, 0, 0) })
        const screen = TestApp.loadScreen("ExpensesView", testCase, {})
        TestApp.settle(screen)
        const summary = TestApp.find(screen, "budgetSummary")
        verify(!summary.visible, "no summary without an overall budget")
        compare(summary.height, 0)
        const budgets = TestApp.loadScreen("BudgetsView", testCase, {})
        budgets.viewModel.edit(0)
        budgets.viewModel.amountText = "300"
        verify(budgets.viewModel.save())
        budgets.visible = false
        tryVerify(() => summary.visible)
        compare(TestApp.find(screen, "budgetLine").text, "160.00 € left · 12 days · 13.33 € a day")
        compare(TestApp.find(screen, "budgetAmount").text, "300.00 €")
        verify(TestApp.find(screen, "budgetMonthMark").visible)
        TestApp.addExpense({ amount: 200, date: TestApp.localDate(2025, 3, 3, 12, 0, 0) })
        tryCompare(TestApp.find(screen, "budgetLine"), "text", "40.00 € over")
        compare(TestApp.find(screen, "budgetLine").color, Theme.warning)
    }

    function test_settingsOpensTheBudgets() {
        TestApp.reset({ seed: true })
        const settings = TestApp.loadScreen("SettingsView", testCase, {})
        TestApp.settle(settings)
        const button = TestApp.find(settings, "budgetsButton")
        verify(button !== null)
        compare(button.title, "Budgets")
        button.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Return)
        tryVerify(() => TestApp.find(settings, "budgetsList") !== null && TestApp.find(settings, "budgetsList").visible)
        tryVerify(() => TestApp.find(settings, "budgetRow-0").activeFocus)
        keyClick(Qt.Key_Escape)
        tryVerify(() => !TestApp.find(settings, "budgetsSheet").visible)
    }
}
