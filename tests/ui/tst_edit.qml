import QtQuick
import QtTest
import Purslet
import PursletTest

// Editing an expense through the whole app: a tapped row (or its menu's "Edit", or Enter on it)
// opens the add form in edit mode, filled from the record; Save changes that record in place and
// the month list and the analysis follow; Cancel and Escape change nothing; a failed save keeps
// the form open with what was typed.
TestCase {
    id: testCase
    name: "EditExpense"
    width: 390
    height: 844
    visible: true
    when: windowShown

    // 2025-03-15 12:00 in Berlin, the harness's "now".
    readonly property real created: TestApp.localDate(2025, 3, 1, 8, 0, 0)

    property var content: null
    property var food: null
    property var transport: null
    property var record: null

    // The app on its expenses tab with one expense of 12.50 € on 10 March, in Food, with a note of
    // two lines; another of 3 € on 12 March keeps the list from ever being empty.
    function load(options) {
        TestApp.reset(options || {})
        food = TestApp.addCategory({ name: "Food", emoji: "🍔", colorHex: "#F97316", sortOrder: 0, localizationKey: "Food" })
        transport = TestApp.addCategory({ name: "Transport", emoji: "🚌", colorHex: "#3B82F6", sortOrder: 1,
                                          localizationKey: "Transport" })
        record = TestApp.addExpense({ amount: 12.5, date: TestApp.localDate(2025, 3, 10, 9, 30, 0),
                                      note: "lunch\nwith Anna", category: food.id, createdAt: created })
        TestApp.addExpense({ amount: 3, date: TestApp.localDate(2025, 3, 12, 9, 0, 0), note: "bus" })
        content = TestApp.loadRoot(testCase)
        tryVerify(() => content.rootView !== null && expensesScreen() !== null)
        TestApp.clearHaptics()
        return expensesScreen()
    }

    function expensesScreen() {
        return content.rootView.screenAt(0)
    }

    function rows(screen) {
        TestApp.find(screen, "expensesList").forceLayout()
        const found = TestApp.findAll(screen, "expenseRow")
        const top = item => item.mapToItem(null, 0, 0).y
        return found.sort((a, b) => top(a) - top(b))
    }

    function rowWithNote(screen, note) {
        return rows(screen).find(row => TestApp.find(row, "expenseNote").text === note)
    }

    function amounts(screen) {
        return rows(screen).map(row => TestApp.find(row, "expenseAmount").text)
    }

    function form() {
        const sheet = TestApp.find(expensesScreen(), "addExpenseSheet")
        tryCompare(sheet, "opened", true)
        return sheet.contentItem
    }

    function openByTap(screen) {
        TestApp.tap(rowWithNote(screen, "lunch with Anna"))
        return form()
    }

    function saveAndClose(sheetContent) {
        TestApp.tap(TestApp.find(sheetContent, "saveButton"))
        tryCompare(TestApp.find(expensesScreen(), "addExpenseSheet"), "visible", false)
    }

    function stored(id) {
        return TestApp.expenses().find(e => e.id === id)
    }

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

    function analysisTotal() {
        TestApp.tap(TestApp.find(content, "tab-analysis"))
        let total = null
        tryVerify(() => (total = TestApp.find(content, "analysisTotal")) !== null)
        const text = total.text
        TestApp.tap(TestApp.find(content, "tab-expenses"))
        return text
    }

    function test_theFormShowsTheRecord() {
        const screen = load()
        const sheet = openByTap(screen)
        compare(TestApp.haptics(), ["lightImpact"])
        compare(TestApp.find(sheet, "navigationTitle").text, "Edit Expense")
        compare(TestApp.find(sheet, "amountField").text, "12.50")
        compare(TestApp.find(sheet, "dateField").text, "Mar 10, 2025")
        compare(TestApp.find(sheet, "noteField").text, "lunch\nwith Anna", "the note keeps its line break")
        const vm = TestApp.find(sheet, "addExpenseViewModel")
        compare(vm.selectedCategoryId, food.id)
        verify(TestApp.find(sheet, "saveButton").enabled)
        // Saving what is shown changes nothing.
        saveAndClose(sheet)
        compare(stored(record.id), record)
        compare(TestApp.haptics(), ["lightImpact", "success"])
    }

    // The sheet keeps its form between openings: each one starts from what it is opened for,
    // whatever the one before left in it (an edited record, a typed amount, another category).
    function test_eachOpeningStartsAfresh() {
        const screen = load()
        let sheet = openByTap(screen)
        compare(TestApp.find(sheet, "amountField").text, "12.50")
        TestApp.tap(TestApp.find(sheet, "category-1"))
        TestApp.typeText(TestApp.find(sheet, "amountField"), "5")
        TestApp.tap(TestApp.find(sheet, "cancelButton"))
        tryCompare(TestApp.find(screen, "addExpenseSheet"), "visible", false)

        TestApp.tap(TestApp.find(screen, "addExpenseButton"))
        sheet = form()
        compare(TestApp.find(sheet, "navigationTitle").text, "New expense")
        compare(TestApp.find(sheet, "amountField").text, "")
        compare(TestApp.find(sheet, "noteField").text, "")
        compare(TestApp.find(sheet, "dateField").text, "Mar 15, 2025")
        compare(TestApp.find(sheet, "dayPicker").visible, false)
        compare(TestApp.find(sheet, "addExpenseViewModel").selectedCategoryId, food.id)
        compare(TestApp.find(sheet, "saveButton").enabled, false)
        tryVerify(() => TestApp.find(sheet, "amountField").activeFocus, 2000, "the amount takes the focus again")
        TestApp.typeText(TestApp.find(sheet, "amountField"), "4")
        TestApp.typeText(TestApp.find(sheet, "noteField"), "tea")
        saveAndClose(sheet)
        compare(TestApp.expenses().length, 3)

        // The record opens with its own values, not the new expense's.
        sheet = openByTap(screen)
        compare(TestApp.find(sheet, "navigationTitle").text, "Edit Expense")
        compare(TestApp.find(sheet, "amountField").text, "12.50")
        compare(TestApp.find(sheet, "noteField").text, "lunch\nwith Anna")
        compare(TestApp.find(sheet, "dateField").text, "Mar 10, 2025")
        compare(TestApp.find(sheet, "addExpenseViewModel").selectedCategoryId, food.id)
        saveAndClose(sheet)
        compare(stored(record.id), record)
    }

    function test_russianTitleAndDecimalComma() {
        const screen = load({ language: "ru" })
        const sheet = openByTap(screen)
        compare(TestApp.find(sheet, "navigationTitle").text, "Изменить расход")
        compare(TestApp.find(sheet, "amountField").text, "12,50")
        // The title stands centred in the bar, clear of "Отмена" and "Сохранить".
        const title = TestApp.find(sheet, "navigationTitle")
        const bar = title.parent
        const box = title.mapToItem(bar, 0, 0, title.width, title.height)
        compare(Math.round(box.x + box.width / 2), Math.round(bar.width / 2))
        for (const name of ["cancelButton", "saveButton"]) {
            const button = TestApp.find(sheet, name)
            const edge = button.mapToItem(bar, 0, 0, button.width, button.height)
            verify(box.x + box.width <= edge.x || edge.x + edge.width <= box.x, name + " is apart from the title")
        }
    }

    function test_editEachField_data() {
        return [
            { tag: "amount", edit: "amount", text: "7,25", expect: { amount: 7.25, amountCents: 725, cents: 725 },
              amounts: ["3.00 €", "7.25 €"], total: "10.25 €" },
            { tag: "amount rounded to cents as when adding", edit: "amount", text: "12.345",
              expect: { amount: 12.345, amountCents: 1235, cents: 1235 }, amounts: ["3.00 €", "12.35 €"], total: "15.35 €" },
            { tag: "category", edit: "category", expect: { categoryName: "Transport" },
              amounts: ["3.00 €", "12.50 €"], total: "15.50 €" },
            { tag: "day within the month", edit: "day", steps: 0, day: 14,
              expect: { date: TestApp.localDate(2025, 3, 14, 9, 30, 0) }, amounts: ["12.50 €", "3.00 €"],
              total: "15.50 €" },
            { tag: "day in another month", edit: "day", steps: -1, day: 20,
              expect: { date: TestApp.localDate(2025, 2, 20, 9, 30, 0) }, amounts: ["3.00 €"], total: "3.00 €" },
            { tag: "note with line breaks", edit: "note", text: "dinner\nwith Bob\n\nand Eve",
              expect: { note: "dinner\nwith Bob\n\nand Eve" }, amounts: ["3.00 €", "12.50 €"], total: "15.50 €" }
        ]
    }

    function test_editEachField(data) {
        const screen = load()
        const shownMonth = screen.viewModel.month
        const sheet = openByTap(screen)
        if (data.edit === "amount") {
            TestApp.clearText(TestApp.find(sheet, "amountField"))
            TestApp.typeText(TestApp.find(sheet, "amountField"), data.text)
        } else if (data.edit === "category") {
            TestApp.tap(TestApp.find(sheet, "category-1"))
        } else if (data.edit === "day") {
            TestApp.tap(TestApp.find(sheet, "dateField"))
            const picker = TestApp.find(sheet, "dayPicker")
            tryCompare(picker, "opened", true)
            for (let i = 0; i < -data.steps; ++i)
                TestApp.tap(TestApp.find(picker.contentItem, "pickerPreviousMonth"))
            TestApp.tap(TestApp.find(picker.contentItem, "day-" + data.day))
            tryCompare(picker, "visible", false)
        } else {
            TestApp.clearText(TestApp.find(sheet, "noteField"))
            TestApp.typeText(TestApp.find(sheet, "noteField"), data.text)
        }
        saveAndClose(sheet)

        const expenses = TestApp.expenses()
        compare(expenses.length, 2, "changed in place, nothing added")
        const after = stored(record.id)
        verify(after !== undefined, "the same identity")
        compare(after.createdAt, created)
        const expected = Object.assign({}, record, data.expect)
        if (data.expect.categoryName)
            expected.category = transport.id
        compare(after, expected)
        verify(!TestApp.hasUnsavedChanges())

        compare(amounts(screen), data.amounts)
        compare(screen.viewModel.month, shownMonth, "the shown month stays")
        compare(analysisTotal(), data.total)
    }

    function test_aDeletedCategoryEditsWithNone() {
        const screen = load()
        TestApp.removeCategory(food.id)
        const sheet = openByTap(screen)
        const vm = TestApp.find(sheet, "addExpenseViewModel")
        compare(vm.selectedCategoryId, 0, "no chip is selected")
        compare(TestApp.find(sheet, "category-1").enabled, true)
        TestApp.clearText(TestApp.find(sheet, "amountField"))
        TestApp.typeText(TestApp.find(sheet, "amountField"), "4")
        saveAndClose(sheet)
        compare(stored(record.id).category, undefined)
        compare(stored(record.id).amountCents, 400)
    }

    function test_cancelChangesNothing_data() {
        return [{ tag: "Cancel", escape: false }, { tag: "Escape", escape: true }]
    }

    function test_cancelChangesNothing(data) {
        const screen = load()
        const before = JSON.stringify(TestApp.expenses())
        const sheet = openByTap(screen)
        TestApp.clearText(TestApp.find(sheet, "amountField"))
        TestApp.typeText(TestApp.find(sheet, "amountField"), "99")
        TestApp.tap(TestApp.find(sheet, "category-1"))
        TestApp.clearText(TestApp.find(sheet, "noteField"))
        if (data.escape)
            keyClick(Qt.Key_Escape)
        else
            TestApp.tap(TestApp.find(sheet, "cancelButton"))
        tryCompare(TestApp.find(screen, "addExpenseSheet"), "visible", false)
        compare(JSON.stringify(TestApp.expenses()), before)
        verify(!TestApp.hasUnsavedChanges())
        compare(amounts(screen), ["3.00 €", "12.50 €"])
    }

    function test_openingFromTheMenuAndWithEnter_data() {
        return [{ tag: "long press menu", way: "menu" }, { tag: "right click menu", way: "right" },
                { tag: "Enter on the focused row", way: "enter" }]
    }

    function test_openingFromTheMenuAndWithEnter(data) {
        const screen = load()
        const row = rowWithNote(screen, "lunch with Anna")
        if (data.way === "enter") {
            screen.focusRow(1)
            keyClick(Qt.Key_Return)
        } else {
            if (data.way === "menu")
                TestApp.longPress(row)
            else
                TestApp.rightClick(row)
            let item = null
            tryVerify(() => (item = menuItem("Edit")) !== null)
            compare(item.objectName, "editExpenseMenuItem")
            TestApp.tap(item)
        }
        const sheet = form()
        compare(TestApp.find(sheet, "amountField").text, "12.50")
        TestApp.clearText(TestApp.find(sheet, "amountField"))
        TestApp.typeText(TestApp.find(sheet, "amountField"), "20")
        saveAndClose(sheet)
        compare(stored(record.id).amountCents, 2000)
    }

    function test_anAmountOutOfRangeIsRefused_data() {
        return [{ tag: "above a million", text: "1000000.01" }, { tag: "zero", text: "0" },
                { tag: "not a number", text: "12€" }]
    }

    function test_anAmountOutOfRangeIsRefused(data) {
        const screen = load()
        const sheet = openByTap(screen)
        TestApp.clearText(TestApp.find(sheet, "amountField"))
        TestApp.typeText(TestApp.find(sheet, "amountField"), data.text)
        compare(TestApp.find(sheet, "saveButton").enabled, false)
        keyClick(Qt.Key_Return)
        verify(TestApp.find(screen, "addExpenseSheet").opened)
        compare(stored(record.id), record)
    }

    function test_aFailedSaveKeepsTheFormAndTheRecord() {
        const screen = load()
        const sheet = openByTap(screen)
        TestApp.clearText(TestApp.find(sheet, "amountField"))
        TestApp.typeText(TestApp.find(sheet, "amountField"), "8")
        TestApp.tap(TestApp.find(sheet, "category-1"))
        TestApp.refuseWrites(true)
        TestApp.clearHaptics()
        TestApp.tap(TestApp.find(sheet, "saveButton"))

        const alert = TestApp.find(sheet, "addExpenseErrorAlert")
        tryCompare(alert, "opened", true)
        compare(TestApp.haptics(), ["error"])
        verify(TestApp.find(screen, "addExpenseSheet").opened, "the form stays open")
        compare(TestApp.find(sheet, "amountField").text, "8", "what was typed stays")
        compare(TestApp.find(sheet, "addExpenseViewModel").selectedCategoryId, transport.id)
        compare(stored(record.id), record, "the record is as stored")
        verify(!TestApp.hasUnsavedChanges())
        compare(amounts(screen), ["3.00 €", "12.50 €"])

        // Once the store writes again, the same form saves.
        TestApp.tap(TestApp.find(alert.contentItem, "alertOKButton"))
        tryCompare(alert, "visible", false)
        TestApp.refuseWrites(false)
        saveAndClose(sheet)
        compare(stored(record.id).amountCents, 800)
        compare(stored(record.id).category, transport.id)
        compare(amounts(screen), ["3.00 €", "8.00 €"])
    }
}
