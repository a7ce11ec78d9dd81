import QtQuick
import QtTest
import Purslet
import PursletTest

// The add-expense form as a user fills it in: which amounts enable "Save", rounding to cents,
// the category chips, the focus delay, the date picker, the note, cancelling.
TestCase {
    id: testCase
    name: "AddExpenseView"
    width: 390
    height: 844
    visible: true
    when: windowShown

    property var dismissals: 0

    function load(options, defaultDate) {
        TestApp.reset(options || {})
        dismissals = 0
        const form = TestApp.loadScreen("AddExpenseView", testCase,
                                        { defaultDate: defaultDate !== undefined ? defaultDate : TestApp.now() })
        verify(form !== null)
        form.dismissRequested.connect(() => dismissals++)
        waitForRendering(form) // the form's layouts settle on the first frame
        return form
    }

    function category(name, sortOrder, colorHex) {
        return TestApp.addCategory({ name: name, emoji: "🍔", colorHex: colorHex || "#F97316", sortOrder: sortOrder })
    }

    function typeAmount(form, text) {
        const field = TestApp.find(form, "amountField")
        TestApp.clearText(field)
        TestApp.typeText(field, text)
    }

    function saveButton(form) {
        return TestApp.find(form, "saveButton")
    }

    function test_saveFollowsTheAmount_data() {
        return [
            { tag: "comma", text: "12,5", enabled: true },
            { tag: "spaces around", text: " 7 ", enabled: true },
            { tag: "exponent", text: "1e3", enabled: true },
            { tag: "the maximum", text: "1000000", enabled: true },
            { tag: "above the maximum", text: "1000000.01", enabled: false },
            { tag: "two points", text: "1.2.3", enabled: false },
            { tag: "euro sign", text: "12€", enabled: false },
            { tag: "space inside", text: "1 000", enabled: false },
            { tag: "zero", text: "0,00", enabled: false },
            { tag: "negative", text: "-5", enabled: false },
            { tag: "letters", text: "abc", enabled: false },
            { tag: "spaces only", text: "   ", enabled: false }
        ]
    }

    function test_saveFollowsTheAmount(data) {
        const form = load()
        compare(saveButton(form).enabled, false, "an empty amount keeps Save disabled")
        typeAmount(form, data.text)
        compare(saveButton(form).enabled, data.enabled)
        TestApp.tap(saveButton(form))
        compare(TestApp.expenses().length, data.enabled ? 1 : 0)
        compare(dismissals, data.enabled ? 1 : 0)
        compare(TestApp.find(form, "amountField").text, data.text, "the text is never rewritten")
    }

    function test_roundingToCents_data() {
        return [
            { tag: "12.345", text: "12.345", cents: 1235 },
            { tag: "0.285 lies just below", text: "0.285", cents: 28 },
            { tag: "0.004 is saved as 0 cents", text: "0.004", cents: 0 },
            { tag: "0.005", text: "0.005", cents: 1 },
            { tag: "19.99", text: "19,99", cents: 1999 },
            { tag: "1000000", text: "1000000", cents: 100000000 }
        ]
    }

    function test_roundingToCents(data) {
        const form = load()
        typeAmount(form, data.text)
        TestApp.tap(saveButton(form))
        const stored = TestApp.expenses()
        compare(stored.length, 1)
        compare(stored[0].amountCents, data.cents)
        compare(stored[0].amount, Number(data.text.replace(",", ".")))
        compare(TestApp.haptics(), ["success"])
        compare(dismissals, 1)
    }

    function test_savingTwiceStoresOnce() {
        const form = load()
        typeAmount(form, "3")
        TestApp.tap(saveButton(form))
        TestApp.tap(saveButton(form))
        compare(TestApp.expenses().length, 1)
        compare(dismissals, 1)
    }

    function test_categoryChips() {
        TestApp.reset({})
        const three = category("Three", 3, "#10B981")
        category("One", 1)
        category("Two", 2)
        const form = TestApp.loadScreen("AddExpenseView", testCase, { defaultDate: TestApp.now() })
        waitForRendering(form)

        const chips = [1, 2, 3].map(order => TestApp.find(form, "category-" + order))
        const position = item => item.mapToItem(null, 0, 0)
        verify(position(chips[0]).x < position(chips[1]).x, "1 before 2 in the first row")
        verify(position(chips[2]).y > position(chips[0]).y, "3 on the next row of two columns")
        verify(chips[0].width >= 104)
        compare(TestApp.find(chips[0], "chipName").text, "One")
        compare(chips[0].selected, true, "the lowest sortOrder is preselected")
        compare(chips[2].selected, false)
        compare(TestApp.haptics(), [], "preselection plays nothing")

        TestApp.tap(chips[2])
        compare(chips[2].selected, true)
        compare(chips[0].selected, false)
        TestApp.tap(chips[2])
        compare(chips[2].selected, true, "tapping the selected chip keeps it")
        compare(TestApp.haptics(), ["selection", "selection"])

        typeAmount(form, "5")
        TestApp.tap(saveButton(form))
        compare(TestApp.expenses()[0].category, three.id)
    }

    function test_noCategoriesSavesWithoutOne() {
        const form = load()
        compare(TestApp.findAll(form, "chipName").length, 0)
        // The section keeps its header over an empty grid, in the interface language.
        const section = TestApp.find(form, "categorySection")
        verify(section !== null && section.visible, "the category section is shown")
        const header = TestApp.find(section, "sectionHeader")
        compare(header.text, "Category")
        verify(header.visible && header.height > 0)
        typeAmount(form, "5")
        TestApp.tap(saveButton(form))
        compare(TestApp.expenses()[0].category, undefined)
    }

    function test_amountFieldFocusedAfterTheDelay() {
        const form = load()
        const field = TestApp.find(form, "amountField")
        compare(field.activeFocus, false)
        TestApp.advanceTime(349)
        compare(field.activeFocus, false)
        TestApp.advanceTime(1)
        compare(field.activeFocus, true)
        compare(field.inputMethodHints & Qt.ImhFormattedNumbersOnly, Qt.ImhFormattedNumbersOnly)
        compare(field.placeholderText, "0.00")
    }

    function test_pickingADayKeepsTheTimeOfDay_data() {
        return [
            { tag: "a day of the same month", steps: 0, day: 20, expected: [2025, 3, 20] },
            { tag: "across the change to summer time", steps: 0, day: 31, expected: [2025, 3, 31] },
            { tag: "a day of the month before", steps: -1, day: 28, expected: [2025, 2, 28] },
            { tag: "across a year", steps: -3, day: 31, expected: [2024, 12, 31] }
        ]
    }

    function test_pickingADayKeepsTheTimeOfDay(data) {
        const form = load({}, TestApp.localDate(2025, 3, 15, 12, 34, 56))
        compare(TestApp.find(form, "dateField").text, "Mar 15, 2025")
        TestApp.tap(TestApp.find(form, "dateField"))
        const picker = TestApp.find(form, "dayPicker")
        tryCompare(picker, "opened", true)
        compare(TestApp.find(picker.contentItem, "pickerMonthTitle").text, "March 2025")
        for (let i = 0; i < -data.steps; ++i)
            TestApp.tap(TestApp.find(picker.contentItem, "pickerPreviousMonth"))
        TestApp.tap(TestApp.find(picker.contentItem, "day-" + data.day))
        tryCompare(picker, "visible", false)
        const e = data.expected
        compare(form.viewModel.date, TestApp.localDate(e[0], e[1], e[2], 12, 34, 56))

        typeAmount(form, "1")
        TestApp.tap(saveButton(form))
        compare(TestApp.expenses()[0].date, TestApp.localDate(e[0], e[1], e[2], 12, 34, 56))
    }

    function test_pickerInTheInterfaceLanguage() {
        const form = load({ language: "ru" }, TestApp.localDate(2025, 3, 15, 12, 0, 0))
        compare(TestApp.find(form, "navigationTitle").text, "Новый расход")
        compare(TestApp.find(form, "dateField").text.indexOf("мар"), 3, TestApp.find(form, "dateField").text)
        TestApp.tap(TestApp.find(form, "dateField"))
        const picker = TestApp.find(form, "dayPicker")
        tryCompare(picker, "opened", true)
        verify(TestApp.find(picker.contentItem, "pickerMonthTitle").text.startsWith("март 2025"))
        compare(picker.interfaceLocale.firstDayOfWeek, Locale.Monday)
    }

    function test_noteStoredAsTyped_data() {
        // Seven user-perceived characters (the emoji is two UTF-16 units); the form takes 500.
        const unit = "Ж,\"q\"😀 "
        const longNote = unit.repeat(2000)
        return [
            { tag: "spaces only", typed: "   ", stored: "" },
            { tag: "trimmed at both ends", typed: "  lunch  \n", stored: "lunch" },
            { tag: "line break inside kept", typed: "one\ntwo", stored: "one\ntwo" },
            { tag: "every line break kept", typed: "first\n\nthird\n  fourth", stored: "first\n\nthird\n  fourth" },
            { tag: "commas and quotes", typed: "a, \"b\", 'c'", stored: "a, \"b\", 'c'" },
            { tag: "long Unicode, pasted, first 500 characters taken", pasted: longNote,
              shown: unit.repeat(71) + "Ж,\"", stored: unit.repeat(71) + "Ж,\"" }
        ]
    }

    function test_noteStoredAsTyped(data) {
        const form = load()
        const note = TestApp.find(form, "noteField")
        if (data.pasted !== undefined) {
            note.forceActiveFocus()
            note.insert(0, data.pasted)
        } else {
            TestApp.typeText(note, data.typed)
        }
        compare(note.text, data.shown !== undefined ? data.shown : data.typed, "the field shows what the form holds")
        typeAmount(form, "2")
        TestApp.tap(saveButton(form))
        compare(TestApp.expenses()[0].note, data.stored)
    }

    function test_noteGrowsFromOneToThreeLines() {
        const form = load()
        const note = TestApp.find(form, "noteField")
        const scroller = note.parent.parent
        const oneLine = scroller.height
        TestApp.typeText(note, "a\nb")
        verify(scroller.height > oneLine * 1.5, "two lines")
        TestApp.typeText(note, "\nc")
        const threeLines = scroller.height
        verify(threeLines > oneLine * 2.5)
        TestApp.typeText(note, "\nd\ne")
        compare(scroller.height, threeLines, "no taller than three lines")
    }

    function test_cancelStoresNothing() {
        const form = load()
        typeAmount(form, "5")
        TestApp.tap(TestApp.find(form, "cancelButton"))
        compare(TestApp.expenses().length, 0)
        compare(TestApp.haptics(), ["lightImpact"])
        compare(dismissals, 1)
    }
}
