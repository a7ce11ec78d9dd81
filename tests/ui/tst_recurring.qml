import QtQuick
import QtTest
import Purslet
import PursletTest

// The recurring expenses screen driven from the keyboard: adding a rule (its past occurrence
// arrives), the reason an invalid amount is refused, pausing, and deleting with Undo.
TestCase {
    id: testCase
    name: "RecurringView"
    width: 390
    height: 844
    visible: true
    when: windowShown

    function openList() {
        TestApp.reset({ seed: true })
        const view = TestApp.loadScreen("RecurringView", testCase, {})
        verify(view !== null)
        TestApp.settle(view)
        return view
    }

    function addRule(view, amount) {
        tryVerify(() => TestApp.find(view, "addRuleButton").activeFocus)
        keyClick(Qt.Key_Space)
        const field = TestApp.find(view, "ruleAmountField")
        tryVerify(() => field.activeFocus)
        TestApp.typeText(field, amount)
        keyClick(Qt.Key_Return)
    }

    function test_addingARuleFromTheKeyboard() {
        const view = openList()
        verify(TestApp.find(view, "recurringEmptyText").visible)
        addRule(view, "12.50")
        tryCompare(view.viewModel, "editorOpen", false)
        compare(view.viewModel.count, 1)
        const row = TestApp.find(view, "ruleRow-0")
        verify(row !== null)
        compare(row.value, "12.50 €")
        verify(row.subtitle.indexOf("Monthly on day 15") === 0, row.subtitle)
        tryVerify(() => TestApp.find(view, "addRuleButton").activeFocus, 1000, "the focus returns to the list")
    }

    function test_anInvalidAmountSaysWhy() {
        const view = openList()
        addRule(view, "0")
        verify(view.viewModel.editorOpen, "the editor stays open")
        const problem = TestApp.find(view, "ruleProblemText")
        verify(problem.visible)
        verify(problem.text.toLowerCase().indexOf("amount") >= 0, problem.text)
        compare(TestApp.find(view, "ruleSaveButton").enabled, false)
        compare(TestApp.expenses().length, 0)
        TestApp.find(view, "recurringErrorAlert") // the refusal is also said in the alert
        compare(view.viewModel.errorShown, true)
        view.viewModel.errorShown = false
        verify(!TestApp.find(view, "ruleNextDates").visible)
    }

    function test_pauseAndDeleteWithUndo() {
        const view = openList()
        addRule(view, "5")
        tryCompare(view.viewModel, "editorOpen", false)
        const pause = TestApp.find(view, "pauseButton-0")
        pause.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        tryVerify(() => TestApp.find(view, "ruleRow-0").subtitle.indexOf("Paused") > 0)
        compare(TestApp.find(view, "pauseButton-0").text, "Resume")
        verify(TestApp.find(view, "pauseButton-0").activeFocus, "the focus stays on the button")
        keyClick(Qt.Key_Space)
        tryVerify(() => TestApp.find(view, "ruleRow-0").subtitle.indexOf("Next:") > 0)

        keyClick(Qt.Key_Tab)
        verify(TestApp.find(view, "deleteRuleButton-0").activeFocus)
        keyClick(Qt.Key_Space)
        const confirm = TestApp.find(view, "deleteRuleConfirmButton")
        tryVerify(() => confirm !== null && confirm.visible)
        TestApp.tap(confirm)
        tryCompare(view.viewModel, "count", 0)
        tryVerify(() => TestApp.find(view, "addRuleButton").activeFocus)
        const undo = TestApp.find(view, "undoDeleteRuleButton")
        verify(undo.visible)
        undo.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        tryCompare(view.viewModel, "count", 1)
        verify(!TestApp.find(view, "recurringUndoBanner").visible)
    }

    // The weekdays and the last day are toggles of their own: Space turns one on and off again,
    // the checked state follows the rule, Tab goes on to the next day.
    function test_weekdayAndLastDayTogglesFromTheKeyboard() {
        const view = openList()
        tryVerify(() => TestApp.find(view, "addRuleButton").activeFocus)
        keyClick(Qt.Key_Space)
        const vm = view.viewModel
        tryCompare(vm, "editorOpen", true)
        TestApp.tap(TestApp.find(view, "ruleFrequency-1"))
        tryCompare(vm, "frequency", 1)
        const monday = TestApp.find(view, "ruleWeekday-0")
        const tuesday = TestApp.find(view, "ruleWeekday-1")
        tryVerify(() => monday.visible)
        compare(monday.Accessible.role, Accessible.CheckBox)
        const before = vm.weekdays
        const wasOn = monday.checked
        monday.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        compare(vm.weekdays & 1, wasOn ? 0 : 1)
        compare(monday.checked, !wasOn)
        compare(monday.Accessible.checked, !wasOn)
        verify(monday.focusRing.visible, "the ring stays on the toggle")
        keyClick(Qt.Key_Space)
        compare(vm.weekdays, before, "a second press turns it back")
        compare(monday.checked, wasOn)
        keyClick(Qt.Key_Tab)
        verify(tuesday.activeFocus, "Tab goes on to the next day")

        TestApp.tap(TestApp.find(view, "ruleFrequency-2"))
        tryCompare(vm, "frequency", 2)
        const lastDay = TestApp.find(view, "ruleLastDayButton")
        const dayField = TestApp.find(view, "ruleDayOfMonthField")
        compare(lastDay.checked, false)
        lastDay.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        verify(vm.lastDayOfMonth)
        compare(lastDay.checked, true)
        compare(dayField.enabled, false, "the day field gives way to the last day")
        keyClick(Qt.Key_Return)
        verify(!vm.lastDayOfMonth)
        compare(lastDay.checked, false)
    }
}
