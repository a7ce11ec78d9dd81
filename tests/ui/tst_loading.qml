import QtQuick
import QtTest
import Purslet
import PursletTest
import "../support/ScreenHelpers.js" as Screen

// A store still loading in the background (held back here until the test lets it run): a month,
// the analysis or a search that needs records not read yet shows a short busy indicator and no
// total in place of a wrong one, takes no focus with it, and shows the whole figures once the
// records are in.
TestCase {
    id: testCase
    name: "Loading"
    width: 390
    height: 844
    visible: true
    when: windowShown

    // March 2025 is shown (read at open); September 2024 lies before the five months read first
    // after it.
    function reset() {
        TestApp.reset({
            holdLoading: true,
            storedExpenses: [
                { amount: 10.00, date: TestApp.localDate(2025, 3, 10, 12), note: "march" },
                { amount: 2.50, date: TestApp.localDate(2025, 1, 5, 12), note: "january" },
                { amount: 1.25, date: TestApp.localDate(2024, 9, 1, 9), note: "old coffee" },
                { amount: 3.75, date: TestApp.localDate(2024, 9, 20, 18), note: "old lunch" }
            ]
        })
    }

    // The item of that identifier is on screen (find() also returns hidden ones).
    function shown(screen, identifier) {
        const item = TestApp.find(screen, identifier)
        return item !== null && item.visible
    }

    function load(name) {
        reset()
        const screen = TestApp.loadScreen(name, testCase)
        verify(screen !== null)
        screen.width = testCase.width
        screen.height = testCase.height
        return screen
    }

    function test_aMonthNotLoadedYetShowsTheIndicatorThenItsRowsAndWholeTotal() {
        const screen = load("ExpensesView")
        compare(Screen.textOf(TestApp, verify, screen, "monthTotal"), "10.00 €")
        for (let step = 0; step < 6; ++step)
            TestApp.tap(TestApp.find(screen, "previousMonthButton"))
        compare(Screen.textOf(TestApp, verify, screen, "monthTitle"), "September 2024")

        const indicator = TestApp.find(screen, "monthLoading")
        verify(shown(screen, indicator.objectName), "the busy indicator is shown")
        compare(indicator.Accessible.name, "Loading…")
        verify(!shown(screen, "monthTotal"), "no total while the month loads")
        verify(!shown(screen, "monthItemCount"))
        verify(!shown(screen, "emptyTitle"), "the month is not said to be empty")
        compare(TestApp.findAll(screen, "expenseNote").length, 0)
        verify(!TestApp.storeLoaded(), "the screen did not load the store itself")

        // The indicator takes no focus: Tab goes on from the month switcher as before.
        compare(indicator.activeFocusOnTab, false)
        const previous = TestApp.find(screen, "previousMonthButton")
        previous.forceActiveFocus(Qt.TabFocusReason)
        for (let press = 0; press < 4; ++press) {
            keyClick(Qt.Key_Tab)
            verify(!indicator.activeFocus)
        }

        TestApp.startLoading()
        tryVerify(() => shown(screen, "monthTotal"), 5000)
        compare(Screen.textOf(TestApp, verify, screen, "monthTotal"), "5.00 €")
        compare(Screen.textOf(TestApp, verify, screen, "monthItemCount"), "Items: 2")
        verify(!shown(screen, "monthLoading"))
        TestApp.settle(screen)
        compare(TestApp.findAll(screen, "expenseNote").map(note => note.text).sort(), ["old coffee", "old lunch"])
    }

    function test_theAnalysisShowsTheIndicatorUntilItsSixMonthsAreIn() {
        const screen = load("AnalysisView")
        const indicator = TestApp.find(screen, "analysisLoading")
        verify(shown(screen, indicator.objectName), "the busy indicator is shown")
        compare(indicator.activeFocusOnTab, false)
        verify(!shown(screen, "analysisTotal"), "no total while the months load")
        verify(!shown(screen, "analysisMonthlyChart"), "no bars over part of the months")
        verify(!shown(screen, "analysisEmptyCard"), "the month is not said to be empty")

        TestApp.startLoading()
        tryVerify(() => shown(screen, "analysisTotal"), 5000)
        compare(TestApp.find(screen, "analysisTotal").text, "10.00 €")
        verify(!shown(screen, "analysisLoading"))
        const chart = TestApp.find(screen, "analysisMonthlyChart")
        compare(chart.labels, ["Oct", "Nov", "Dec", "Jan", "Feb", "Mar"])
        compare(chart.values, [0, 0, 0, 250, 0, 1000])
    }

    function test_aSearchTypedWhileLoadingShowsTheIndicatorThenEveryMatch() {
        const screen = load("ExpensesView")
        TestApp.tap(TestApp.find(screen, "searchButton"))
        let field = null
        tryVerify(() => (field = TestApp.find(screen, "searchField")) !== null)
        TestApp.typeText(field, "old")
        const vm = TestApp.find(screen, "searchViewModel")
        verify(shown(screen, "searchLoading"), "the busy indicator is shown")
        verify(!shown(screen, "searchEmpty"), "no \"nothing found\" from part of the store")
        verify(field.activeFocus, "typing goes on in the field")

        TestApp.startLoading()
        tryVerify(() => vm.answered && !vm.searching, 5000)
        verify(!shown(screen, "searchLoading"))
        compare(TestApp.find(screen, "searchSummary").text, "Found: 2 · Total: 5.00 €")
    }
}
