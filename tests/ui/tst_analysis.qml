import QtQuick
import QtTest
import Purslet
import PursletTest

// The analysis tab: the empty month, the ring and breakdown after expenses arrive, the six-month
// chart, and the month shared with the expenses tab.
TestCase {
    id: testCase
    name: "AnalysisView"
    width: 390
    height: 844
    visible: true
    when: windowShown

    function loadAnalysis(options) {
        TestApp.reset(options || {})
        const screen = TestApp.loadScreen("AnalysisView", testCase, {})
        verify(screen !== null)
        screen.width = testCase.width
        screen.height = testCase.height - 83
        return screen
    }

    function loadRootOnAnalysis(options) {
        TestApp.reset(options || {})
        const content = TestApp.loadRoot(testCase)
        tryVerify(() => content.rootView !== null)
        TestApp.tap(TestApp.find(content, "tab-analysis"))
        tryVerify(() => TestApp.find(content, "analysisTotal") !== null)
        return content
    }

    function addFood() {
        return TestApp.addCategory({ name: "Food", emoji: "🍔", colorHex: "#F97316", localizationKey: "Food" }).id
    }

    function test_emptyMonthShowsTheEmptyCardAndSixBars() {
        const screen = loadAnalysis({ now: TestApp.localDate(2025, 1, 15, 12) })
        compare(TestApp.find(screen, "navigationTitle").text, "Analysis")
        compare(TestApp.find(screen, "analysisTotal").text, "0.00 €")
        verify(TestApp.find(screen, "analysisEmptyCard").visible)
        compare(TestApp.find(screen, "analysisEmptyText").text, "No expenses this month.")
        compare(TestApp.find(screen, "analysisRingCard").visible, false)
        compare(TestApp.find(screen, "analysisBreakdownCard").visible, false)
        const chart = TestApp.find(screen, "analysisMonthlyChart")
        verify(chart.visible)
        compare(chart.labels, ["Aug", "Sep", "Oct", "Nov", "Dec", "Jan"])
        compare(chart.values, [0, 0, 0, 0, 0, 0])
        compare(chart.height, 180)
    }

    function test_expensesFillTheRingAndTheBreakdown() {
        const screen = loadAnalysis({})
        const food = addFood()
        TestApp.addExpense({ amount: 10.00, date: TestApp.localDate(2025, 3, 3, 12), category: food })
        TestApp.addExpense({ amount: 5.00, date: TestApp.localDate(2025, 3, 4, 12) })

        compare(TestApp.find(screen, "analysisTotal").text, "15.00 €")
        compare(TestApp.find(screen, "analysisRingTotal").text, "15.00 €")
        compare(TestApp.find(screen, "analysisEmptyCard").visible, false)
        const ring = TestApp.find(screen, "analysisRing")
        verify(ring.visible)
        tryVerify(() => ring.width > 0)
        compare(ring.height, 220)
        compare(ring.values, [1000, 500])
        compare(ring.innerRadius / ring.outerRadius, 0.62)

        tryCompare(TestApp.findAll(screen, "analysisSliceRow"), "length", 2)
        const names = TestApp.findAll(screen, "analysisSliceName").map(t => t.text)
        const amounts = TestApp.findAll(screen, "analysisSliceAmount").map(t => t.text)
        const shares = TestApp.findAll(screen, "analysisSliceShare").map(t => t.text)
        const emoji = TestApp.findAll(screen, "analysisSliceEmoji").map(t => t.text)
        compare(names, ["Food", "Uncategorized"])
        compare(amounts, ["10.00 €", "5.00 €"])
        compare(shares, ["67%", "33%"])
        compare(emoji, ["🍔", "📦"])
        compare(TestApp.findAll(screen, "analysisSliceDot")[1].color, Theme.color("#94A3B8"))
        compare(TestApp.find(screen, "analysisMonthlyChart").values, [0, 0, 0, 0, 0, 1500])
    }

    function test_barAxisIsMarkedInEuros() {
        const screen = loadAnalysis({})
        TestApp.addExpense({ amount: 2300.00, date: TestApp.localDate(2025, 3, 3, 12) })
        TestApp.addExpense({ amount: 1800.00, date: TestApp.localDate(2025, 2, 3, 12) })
        const chart = TestApp.find(screen, "analysisMonthlyChart")
        compare(chart.values, [0, 0, 0, 0, 180000, 230000])
        compare(chart.markTexts, ["0.00 €", "1000.00 €", "2000.00 €", "3000.00 €"])
    }

    function test_aLongNameIsTruncatedWithTheAmountKeptOnTheRight() {
        const screen = loadAnalysis({})
        const longOne = TestApp.addCategory({ name: "A category with a very long name that never ends at all, really", emoji: "🧾" }).id
        TestApp.addExpense({ amount: 1234.56, date: TestApp.localDate(2025, 3, 3, 12), category: longOne })
        tryCompare(TestApp.findAll(screen, "analysisSliceRow"), "length", 1)
        const name = TestApp.find(screen, "analysisSliceName")
        const amount = TestApp.find(screen, "analysisSliceAmount")
        const card = TestApp.find(screen, "analysisBreakdownCard")
        tryVerify(() => name.width > 0)
        tryVerify(() => card.width > 0 && name.truncated)
        compare(name.lineCount, 1)
        const nameRight = name.mapToItem(card, name.width, 0).x
        const amountLeft = amount.mapToItem(card, 0, 0).x
        const amountRight = amount.mapToItem(card, amount.width, 0).x
        verify(nameRight + 8 <= amountLeft, "the name stops before the amount")
        verify(amountRight <= card.width - 16 + 0.5, "the amount stays inside the card's padding")
    }

    function test_addingAnExpenseUpdatesTheOpenTab() {
        const content = loadRootOnAnalysis({ seed: true })
        compare(TestApp.find(content, "analysisTotal").text, "0.00 €")
        verify(TestApp.find(content, "analysisEmptyCard").visible)

        TestApp.addExpense({ amount: 12.34, date: TestApp.now() })
        tryCompare(TestApp.find(content, "analysisTotal"), "text", "12.34 €")
        compare(TestApp.find(content, "analysisEmptyCard").visible, false)
        verify(TestApp.find(content, "analysisRingCard").visible)
        compare(TestApp.find(content, "analysisMonthlyChart").values[5], 1234)
    }

    function test_addingThroughTheExpensesTabShowsOnTheAnalysisTab() {
        const content = loadRootOnAnalysis({})
        TestApp.tap(TestApp.find(content, "tab-expenses"))
        tryVerify(() => TestApp.find(content, "addExpenseButton") !== null)
        TestApp.tap(TestApp.find(content, "addExpenseButton"))
        tryCompare(TestApp.find(content, "addExpenseSheet"), "opened", true)
        TestApp.advanceTime(400)
        TestApp.typeText(TestApp.find(content, "amountField"), "7,50")
        TestApp.tap(TestApp.find(content, "saveButton"))
        tryVerify(() => TestApp.expenses().length === 1)
        tryCompare(TestApp.find(content, "addExpenseSheet"), "visible", false)

        TestApp.tap(TestApp.find(content, "tab-analysis"))
        tryCompare(TestApp.find(content, "analysisTotal"), "text", "7.50 €")
        tryVerify(() => TestApp.findAll(content, "analysisSliceShare").length === 1)
        compare(TestApp.find(content, "analysisSliceShare").text, "100%")
    }

    function test_switchingTheMonthHereSwitchesTheSharedMonth() {
        const content = loadRootOnAnalysis({})
        TestApp.addExpense({ amount: 3.00, date: TestApp.localDate(2025, 2, 10, 12) })
        TestApp.tap(TestApp.find(content, "previousMonthButton"))
        compare(TestApp.environment.selectedMonth, TestApp.localDate(2025, 2, 1))
        compare(TestApp.setting("selectedMonth"), TestApp.localDate(2025, 2, 1))
        compare(TestApp.find(content, "monthTitle").text, "February 2025")
        compare(TestApp.find(content, "analysisTotal").text, "3.00 €")
        compare(TestApp.find(content, "analysisMonthlyChart").labels,
                ["Sep", "Oct", "Nov", "Dec", "Jan", "Feb"])
        compare(TestApp.haptics().filter(k => k === "selection").length, 2, "the tab change and the month step")

        // The expenses tab shows the same month.
        TestApp.tap(TestApp.find(content, "tab-expenses"))
        tryCompare(TestApp.find(content, "monthTitle"), "text", "February 2025")
        // And a month chosen there shows here.
        TestApp.tap(TestApp.find(content, "nextMonthButton"))
        TestApp.tap(TestApp.find(content, "tab-analysis"))
        tryCompare(TestApp.find(content, "monthTitle"), "text", "March 2025")
        compare(TestApp.find(content, "analysisTotal").text, "0.00 €")
    }

    function test_russianTexts() {
        const screen = loadAnalysis({ language: "ru" })
        const food = addFood()
        TestApp.addExpense({ amount: 2.50, date: TestApp.localDate(2025, 3, 3, 12), category: food })
        compare(TestApp.find(screen, "navigationTitle").text, "Анализ")
        compare(TestApp.find(screen, "analysisTotal").text, "2,50 €")
        compare(TestApp.find(screen, "analysisSliceName").text, "Еда")
        compare(TestApp.find(screen, "analysisMonthlyChart").labels[5], "март")
        compare(TestApp.find(screen, "analysisMonthlyChart").markTexts, ["0,00 €", "1,00 €", "2,00 €", "3,00 €"])
    }
}
