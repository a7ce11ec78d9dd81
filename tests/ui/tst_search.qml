import QtQuick
import QtTest
import Purslet
import PursletTest

// Searching every month from the expenses tab, as a user does it: the magnifier or Ctrl+F opens
// the field, typing shows the matches newest first under their month titles with the number of
// matches and their total, a result opens the editor, and closing returns to the month list as
// it was. What the query matches is driven through the screen too (case, accents, amounts,
// category names in both languages, characters that mean something to SQL or regular
// expressions, a very long query).
TestCase {
    id: testCase
    name: "Search"
    width: 390
    height: 844
    visible: true
    when: windowShown

    property var content: null

    // The app on its expenses tab with a few expenses over three months; in "ru", the default
    // categories are seeded and the notes are Russian.
    function load(options) {
        TestApp.reset(Object.assign({ seed: true }, options || {}))
        const food = TestApp.categories().find(c => c.localizationKey === "Food")
        const transport = TestApp.categories().find(c => c.localizationKey === "Transport")
        TestApp.addExpense({ amount: 12.5, date: TestApp.localDate(2025, 3, 10, 9, 0, 0), note: "Café au lait\nwith Anna",
                             category: food.id })
        TestApp.addExpense({ amount: 12, date: TestApp.localDate(2025, 1, 5, 9, 0, 0), note: "cafe beans", category: food.id })
        TestApp.addExpense({ amount: 4.2, date: TestApp.localDate(2024, 12, 24, 9, 0, 0), note: "bus", category: transport.id })
        TestApp.addExpense({ amount: 7, date: TestApp.localDate(2025, 3, 12, 9, 0, 0), note: "Ёлка и кофе" })
        TestApp.addExpense({ amount: 9.99, date: TestApp.localDate(2025, 2, 2, 9, 0, 0), note: "100% _cotton_ 'socks'" })
        content = TestApp.loadRoot(testCase)
        tryVerify(() => content.rootView !== null && expensesScreen() !== null)
        return expensesScreen()
    }

    function expensesScreen() {
        return content.rootView.screenAt(0)
    }

    function panel() {
        let found = null
        tryVerify(() => (found = TestApp.find(expensesScreen(), "searchViewModel")) !== null)
        return found
    }

    function field() {
        return TestApp.find(expensesScreen(), "searchField")
    }

    // Types the query into the field and waits for its answer.
    function search(query) {
        const vm = panel()
        TestApp.clearText(field())
        if (query.length > 200)
            field().text = query // a paste
        else
            TestApp.typeText(field(), query)
        tryVerify(() => vm.answered && !vm.searching && vm.query === query, 5000)
        TestApp.find(expensesScreen(), "searchResults").forceLayout()
        return vm
    }

    function ordered(identifier) {
        TestApp.find(expensesScreen(), "searchResults").forceLayout()
        const found = TestApp.findAll(TestApp.find(expensesScreen(), "searchResults"), identifier)
        const top = item => item.mapToItem(null, 0, 0).y
        return found.sort((a, b) => top(a) - top(b)).map(item => item.text)
    }

    function resultNotes(vm) {
        const notes = []
        for (let row = 0; row < vm.results.count; ++row)
            notes.push(vm.results.data(vm.results.index(row, 0), SearchResultListModel.NoteRole))
        return notes
    }

    function openWithTheButton(screen) {
        const button = TestApp.find(screen, "searchButton")
        compare(button.Accessible.name, "Search")
        compare(button.toolTip, "Search")
        TestApp.tap(button)
        return panel()
    }

    function test_typingShowsMatchesByMonthWithCountAndTotal() {
        const screen = load()
        const vm = openWithTheButton(screen)
        tryVerify(() => field().activeFocus, 2000, "the field takes the focus")
        search("CAFE")
        compare(resultNotes(vm), ["Café au lait\nwith Anna", "cafe beans"])
        compare(ordered("searchMonthTitle"), ["March 2025", "January 2025"])
        compare(ordered("searchResultAmount"), ["12.50 €", "12.00 €"])
        compare(ordered("searchResultDay"), ["March 10", "January 5"])
        compare(ordered("searchResultNote"), ["Café au lait\nwith Anna", "cafe beans"],
                "a note's line breaks are shown as they are")
        compare(TestApp.find(screen, "searchSummary").text, "Found: 2 · Total: 24.50 €")
        compare(TestApp.find(screen, "searchEmpty").visible, false)

        // A longer query narrows at once; a cleared one shows nothing.
        search("cafe b")
        compare(resultNotes(vm), ["cafe beans"])
        TestApp.clearText(field())
        tryVerify(() => !vm.answered && vm.results.count === 0)
    }

    function test_whatAQueryFinds_data() {
        return [
            { tag: "case and accents", query: "café", notes: ["Café au lait\nwith Anna", "cafe beans"] },
            { tag: "ё as е, upper as lower", query: "елка", notes: ["Ёлка и кофе"] },
            { tag: "Кофе finds кофе", query: "Кофе", notes: ["Ёлка и кофе"] },
            { tag: "amount with a comma", query: "12,50", notes: ["Café au lait\nwith Anna"] },
            { tag: "amount with a point", query: "12.50", notes: ["Café au lait\nwith Anna"] },
            { tag: "whole euros", query: "12", notes: ["Café au lait\nwith Anna", "cafe beans"] },
            { tag: "category name", query: "transport", notes: ["bus"] },
            { tag: "category name in Russian", language: "ru", query: "еда",
              notes: ["Café au lait\nwith Anna", "cafe beans"] },
            { tag: "percent", query: "100%", notes: ["100% _cotton_ 'socks'"] },
            { tag: "underscore", query: "_cotton_", notes: ["100% _cotton_ 'socks'"] },
            { tag: "quote", query: "'socks'", notes: ["100% _cotton_ 'socks'"] },
            { tag: "a pattern is plain text", query: ".*", notes: [] },
            { tag: "a percent alone is no wildcard", query: "%", notes: ["100% _cotton_ 'socks'"] },
            { tag: "no match", query: "zebra", notes: [] },
            { tag: "a query of 10,000 characters", query: "a".repeat(10000), notes: [] }
        ]
    }

    function test_whatAQueryFinds(data) {
        const screen = load({ language: data.language || "en" })
        keySequence(StandardKey.Find)
        const vm = search(data.query)
        compare(resultNotes(vm), data.notes)
        compare(vm.matchCount, data.notes.length)
        if (data.notes.length === 0) {
            const empty = TestApp.find(screen, "searchEmpty")
            verify(empty.visible)
            compare(empty.text, data.language === "ru" ? "Расходы не найдены" : "No expenses found")
            compare(TestApp.find(screen, "searchSummary").visible, false)
        }
        compare(TestApp.expenses().length, 5, "searching changes nothing")
    }

    function test_emptyResultsInRussian() {
        const screen = load({ language: "ru" })
        keySequence(StandardKey.Find)
        search("зебра")
        compare(TestApp.find(screen, "searchEmpty").text, "Расходы не найдены")
        search("кофе")
        compare(TestApp.find(screen, "searchSummary").text, "Найдено: 1 · Итого: 7,00 €")
    }

    function test_ctrlFFromAnotherTab() {
        const screen = load()
        TestApp.tap(TestApp.find(content, "tab-settings"))
        keySequence(StandardKey.Find)
        compare(content.rootView.viewModel.selectedTab, 0)
        panel()
        tryVerify(() => field().activeFocus)
        search("bus")
        compare(ordered("searchMonthTitle"), ["December 2024"])
    }

    function test_aResultOpensTheEditorAndFollowsTheEdit() {
        const screen = load()
        keySequence(StandardKey.Find)
        const vm = search("cafe")
        const rows = TestApp.findAll(TestApp.find(screen, "searchResults"), "searchResultRow")
        const beans = rows.find(row => row.note === "cafe beans")
        TestApp.clearHaptics()
        TestApp.tap(beans)
        const sheet = TestApp.find(screen, "addExpenseSheet")
        tryCompare(sheet, "opened", true)
        compare(TestApp.haptics(), ["lightImpact"])
        compare(TestApp.find(sheet.contentItem, "navigationTitle").text, "Edit Expense")
        compare(TestApp.find(sheet.contentItem, "amountField").text, "12")
        compare(TestApp.find(sheet.contentItem, "dateField").text, "Jan 5, 2025")
        TestApp.clearText(TestApp.find(sheet.contentItem, "amountField"))
        TestApp.typeText(TestApp.find(sheet.contentItem, "amountField"), "15")
        TestApp.tap(TestApp.find(sheet.contentItem, "saveButton"))
        tryCompare(sheet, "visible", false)
        compare(TestApp.expenses().find(e => e.note === "cafe beans").amountCents, 1500)
        // The results follow the store.
        tryCompare(TestApp.find(screen, "searchSummary"), "text", "Found: 2 · Total: 27.50 €")
        verify(screen.searchShown, "the search stays open behind the editor")
    }

    function test_closingReturnsToTheShownMonth_data() {
        return [{ tag: "Cancel", escape: false }, { tag: "Escape", escape: true },
                { tag: "Escape on a result", escape: true, fromResult: true }]
    }

    function test_closingReturnsToTheShownMonth(data) {
        const screen = load()
        TestApp.tap(TestApp.find(screen, "previousMonthButton"))
        const february = screen.viewModel.month
        compare(TestApp.find(screen, "monthTitle").text, "February 2025")
        keySequence(StandardKey.Find)
        search("bus")
        compare(TestApp.find(screen, "expensesList").visible, false, "the panel covers the month list")
        if (data.fromResult) {
            keyClick(Qt.Key_Down)
            compare(testCase.Window.window.activeFocusItem.objectName, "searchResultRow")
        }
        if (data.escape)
            keyClick(Qt.Key_Escape)
        else
            TestApp.tap(TestApp.find(screen, "closeSearchButton"))
        tryCompare(screen, "searchShown", false)
        compare(screen.viewModel.month, february)
        compare(TestApp.find(screen, "monthTitle").text, "February 2025")
        verify(TestApp.find(screen, "expensesList").visible)
        compare(TestApp.findAll(screen, "expenseRow").length, 1)
        verify(TestApp.find(screen, "searchButton").activeFocus, "the focus returns to the magnifier")

        // Opened again, the search starts afresh.
        keySequence(StandardKey.Find)
        compare(panel().query, "")
        compare(field().text, "")
    }
}
