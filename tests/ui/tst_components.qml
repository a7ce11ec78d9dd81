import QtQuick
import QtQuick.Layouts
import QtTest
import Purslet
import PursletTest

// The shared components: month switcher stepping, expense row texts, chip colours.
TestCase {
    id: testCase
    name: "Components"
    width: 390
    height: 844
    visible: true
    when: windowShown

    Component {
        id: switcherComponent
        MonthSwitcher {
            width: 358
            haptics: TestApp.environment.haptics
            onMoved: (next) => month = next
        }
    }

    Component {
        id: rowComponent
        ExpenseRow { width: 358 }
    }

    Component {
        id: chipComponent
        CategoryChip { width: 120 }
    }

    Component {
        id: sectionComponent
        ColumnLayout {
            width: 358
            GroupedSection {
                ListRow { objectName: "firstRow"; title: "First" }
                ListRow { objectName: "secondRow"; title: "Second"; value: "2" }
            }
        }
    }

    function test_sectionWithoutHeaderLaysOutItsRows() {
        const layout = createTemporaryObject(sectionComponent, testCase)
        const first = TestApp.find(layout, "firstRow")
        const second = TestApp.find(layout, "secondRow")
        tryVerify(() => first.width === 358 && first.height >= 44)
        compare(second.y, first.height)
        verify(layout.implicitHeight >= first.height + second.height)
    }

    function test_monthSwitcherSteps_data() {
        return [
            { tag: "back across a year", language: "en", start: [2025, 1], steps: -1, title: "December 2024" },
            { tag: "forward across a year", language: "en", start: [2024, 12], steps: 1, title: "January 2025" },
            { tag: "ten quick taps", language: "en", start: [2025, 3], steps: 10, title: "January 2026" },
            { tag: "Russian stand-alone form", language: "ru", start: [2024, 2], steps: 1, title: "март 2024 г." }
        ]
    }

    function test_monthSwitcherSteps(data) {
        TestApp.reset({ language: data.language })
        const switcher = createTemporaryObject(switcherComponent, testCase,
                                               { month: TestApp.localDate(data.start[0], data.start[1], 1) })
        const button = TestApp.find(switcher, data.steps < 0 ? "previousMonthButton" : "nextMonthButton")
        for (let i = 0; i < Math.abs(data.steps); ++i)
            TestApp.tap(button)
        const title = TestApp.find(switcher, "monthTitle").text
        // ICU's Russian "LLLL yyyy" may or may not carry the year suffix; the month form is what matters.
        verify(title === data.title || title === data.title.replace(" г.", ""), title)
        compare(TestApp.haptics().length, Math.abs(data.steps))
    }

    function test_expenseRowShowsNoteOnlyWhenPresent() {
        const row = createTemporaryObject(rowComponent, testCase,
                                          { emoji: "📦", name: "Uncategorized", note: "", amountText: "12.50 €" })
        compare(TestApp.find(row, "expenseNote").visible, false)
        compare(TestApp.find(row, "expenseAmount").text, "12.50 €")
        row.note = "line one\nline two\nline three"
        compare(TestApp.find(row, "expenseNote").visible, true)
        compare(TestApp.find(row, "expenseNote").lineCount, 1)
    }

    function test_markupInNamesAndNotesIsShownAsTyped() {
        const markup = "<img src=\"file:///etc/hostname\"><b>Bold</b>"
        const row = createTemporaryObject(rowComponent, testCase,
                                          { emoji: "📦", name: markup, note: markup, amountText: "1.00 €" })
        for (const id of ["expenseName", "expenseNote"]) {
            const text = TestApp.find(row, id)
            compare(text.textFormat, Text.PlainText, id)
            compare(text.text, markup, id)
        }
        const chip = createTemporaryObject(chipComponent, testCase, { emoji: "x", name: markup, chipColor: "red" })
        compare(TestApp.find(chip, "chipName").textFormat, Text.PlainText)
    }

    function test_chipColours() {
        const chip = createTemporaryObject(chipComponent, testCase,
                                           { emoji: "🛍️", name: "Shopping", chipColor: Theme.color("#10B981"), isSelected: true })
        fuzzyCompare(chip.color.a, 0.18, 0.01)
        fuzzyCompare(chip.color.g, 0xB9 / 255, 0.01)
        compare(chip.border.width, 1.5)
        compare(chip.border.color, Theme.color("#10B981"))
        chip.isSelected = false
        compare(chip.color, Theme.tertiaryFill)
        compare(chip.border.width, 0)
    }
}
