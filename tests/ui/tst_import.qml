import QtQuick
import QtTest
import Purslet
import PursletTest
import "../support/ScreenHelpers.js" as Screen

// The import screen driven by keys as a user drives it: a column mapped, the date order picked,
// a row unticked, the import confirmed, undone from the banner; and the Settings row that undoes
// the last import after a confirmation.
TestCase {
    id: testCase
    name: "ImportView"
    width: 390
    height: 844
    visible: true
    when: windowShown

    readonly property string bankFile: "When,What,Sum\n01/02/2024,Coffee,3.50\n03/04/2024,Bread,2.00\n05/06/2024,Cake,4.00\n"

    function loadImport(text) {
        TestApp.reset({ seed: true })
        const screen = TestApp.loadScreen("ImportView", testCase)
        verify(screen !== null)
        screen.viewModel.openFile(TestApp.writeFile("bank.csv", text))
        tryCompare(screen.viewModel, "phase", ImportViewModel.Ready)
        TestApp.settle(screen)
        return screen
    }

    function focusAndPress(screen, identifier, key) {
        const item = TestApp.find(screen, identifier)
        verify(item !== null, identifier)
        Screen.reveal(TestApp, item)
        item.forceActiveFocus(Qt.TabFocusReason)
        keyClick(key)
        TestApp.settle(screen)
    }

    function test_mapPickUntickImportUndo() {
        const screen = loadImport(bankFile)
        const vm = screen.viewModel
        compare(vm.columnRoles[0], ImportViewModel.Date)
        compare(vm.columnRoles[2], ImportViewModel.Amount)
        compare(vm.columnRoles[1], ImportViewModel.Unused)

        // Map "What" to the note: the role list opens with Space, the arrows move in it and
        // Return picks.
        const roles = TestApp.find(screen, "importColumnRole-1")
        Screen.reveal(TestApp, roles)
        roles.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        tryVerify(() => roles.popup.opened)
        for (let i = 0; i < ImportViewModel.Note; ++i)
            keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Return)
        TestApp.settle(screen)
        compare(vm.columnRoles[1], ImportViewModel.Note)
        compare(vm.columnRoles[0], ImportViewModel.Date)
        // The rows are worked out again on a worker; the button waits for them.
        tryCompare(vm, "busy", false)

        // Every day is 12 or less: the screen asks, with the English order preselected.
        verify(vm.askDateOrder)
        compare(vm.dateChoices.length, 2)
        compare(vm.dateChoice, 1)
        verify(vm.dateChoices[1].startsWith("MM/dd/yyyy"))
        // The orders read as radio buttons, the preselected one checked; Space on it keeps it,
        // Space on the other moves the check there.
        const dateChecks = () => [0, 1].map((i) => {
            const choice = TestApp.find(screen, "importDateChoice-" + i)
            compare(choice.Accessible.role, Accessible.RadioButton)
            compare(choice.Accessible.checked, choice.checked)
            return choice.checked
        })
        compare(dateChecks(), [false, true])
        focusAndPress(screen, "importDateChoice-1", Qt.Key_Space)
        compare(vm.dateChoice, 1)
        compare(dateChecks(), [false, true])
        focusAndPress(screen, "importDateChoice-0", Qt.Key_Space)
        tryCompare(vm, "dateChoice", 0)
        tryCompare(vm, "busy", false)
        TestApp.settle(screen)
        compare(dateChecks(), [true, false])

        // Untick the second row: a check box, ticked until Space unticks it.
        compare(vm.toImport, 3)
        const secondRow = TestApp.find(screen, "importRow-1")
        compare(secondRow.Accessible.role, Accessible.CheckBox)
        verify(secondRow.checked)
        focusAndPress(screen, "importRow-1", Qt.Key_Space)
        compare(vm.toImport, 2)
        verify(!secondRow.checked, "the row reads unticked")
        verify(!secondRow.Accessible.checked)
        compare(vm.importButtonText, "Import 2 Expenses")

        focusAndPress(screen, "importConfirmButton", Qt.Key_Return)
        tryCompare(vm, "phase", ImportViewModel.Imported)
        const stored = TestApp.expenses()
        compare(stored.length, 2)
        compare(stored[0].note, "Cake")
        compare(Math.round(stored[0].amount * 100), 400)
        compare(new Date(stored[0].date * 1000).getMonth(), 5) // 5 June: day first
        compare(stored[1].note, "Coffee")
        compare(TestApp.find(screen, "importBannerText").text, "Imported 2 expenses")

        focusAndPress(screen, "importUndoButton", Qt.Key_Space)
        compare(TestApp.expenses().length, 0)
    }

    function pickFromList(screen, identifier, option) {
        const box = TestApp.find(screen, identifier)
        verify(box !== null, identifier)
        Screen.reveal(TestApp, box)
        box.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        tryVerify(() => box.popup.opened)
        keyClick(Qt.Key_Home)
        for (let i = 0; i < option; ++i)
            keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Return)
        TestApp.settle(screen)
    }

    function test_categoriesAreSentWhereTheUserPicksAndNewOnesRenamed() {
        const screen = loadImport("Date,Amount,Category,Note\n2024-03-01,1.00,Lebensmittel,a\n2024-03-02,2.00,Books,b\n")
        const vm = screen.viewModel
        compare(vm.categoryMappings.length, 2)
        compare(vm.categoryMappings[0].option, 1) // new at first

        // Lebensmittel goes to the stored Food.
        const food = vm.categoryOptions.findIndex(o => o.endsWith("Food"))
        verify(food >= 2)
        pickFromList(screen, "importCategoryTarget-0", food)
        tryCompare(vm, "busy", false)
        compare(vm.categoryMappings[0].option, food)

        // The new Books is renamed: typed, then Return.
        TestApp.settle(screen)
        const name = TestApp.find(screen, "importNewCategoryName-1")
        verify(name !== null && name.visible)
        Screen.reveal(TestApp, name)
        name.forceActiveFocus(Qt.TabFocusReason)
        keySequence(StandardKey.SelectAll)
        for (const c of "Reading")
            keyClick(c)
        keyClick(Qt.Key_Return)
        tryCompare(vm, "busy", false)
        compare(vm.categoryMappings[1].newName, "Reading")

        focusAndPress(screen, "importConfirmButton", Qt.Key_Return)
        tryCompare(vm, "phase", ImportViewModel.Imported)
        const stored = TestApp.expenses()
        compare(stored.length, 2)
        const byNote = {}
        for (const e of stored)
            byNote[e.note] = e.categoryName
        compare(byNote["a"], "Food")
        compare(byNote["b"], "Reading")
        verify(TestApp.categories().every(c => c.name !== "Lebensmittel" && c.name !== "Books"))
    }

    function test_aSecondImportOfTheSameFileFindsOnlyDuplicates() {
        const screen = loadImport("Date,Amount,Note\n2024-03-07,12.50,Lunch\n")
        focusAndPress(screen, "importConfirmButton", Qt.Key_Return)
        tryCompare(screen.viewModel, "phase", ImportViewModel.Imported)
        screen.viewModel.openFile(TestApp.writeFile("again.csv", "Date,Amount,Note\n2024-03-07,12.50,Lunch\n"))
        tryCompare(screen.viewModel, "phase", ImportViewModel.Ready)
        compare(screen.viewModel.toImport, 0)
        verify(screen.viewModel.summary.indexOf("Already in Purslet: 1") >= 0)
        verify(!TestApp.find(screen, "importConfirmButton").enabled)
    }

    function test_aFileThatCannotBeImportedSaysWhy() {
        TestApp.reset({ seed: true })
        const screen = TestApp.loadScreen("ImportView", testCase)
        screen.viewModel.openFile(TestApp.writeFile("header.csv", "Date,Amount,Note\n"))
        tryCompare(screen.viewModel, "phase", ImportViewModel.Failed)
        compare(TestApp.find(screen, "importError").text, "The file has a header line but no rows.")
        compare(TestApp.expenses().length, 0)
    }

    function test_settingsUndoesTheLastImportAfterAConfirmation() {
        const importScreen = loadImport("Date,Amount,Category\n2024-03-07,12.50,Books\n")
        focusAndPress(importScreen, "importConfirmButton", Qt.Key_Return)
        tryCompare(importScreen.viewModel, "phase", ImportViewModel.Imported)
        importScreen.visible = false

        const settings = TestApp.loadScreen("SettingsView", testCase)
        TestApp.settle(settings)
        const row = TestApp.find(settings, "undoImportButton")
        verify(row !== null)
        verify(row.title.startsWith("Undo Last Import (1 expenses, "), row.title)
        verify(TestApp.find(settings, "importCSVButton") !== null)
        focusAndPress(settings, "undoImportButton", Qt.Key_Space)
        const confirm = TestApp.find(settings, "undoImportConfirmButton")
        verify(confirm !== null)
        TestApp.tap(confirm)
        TestApp.settle(settings)
        compare(TestApp.expenses().length, 0)
        // The category the import made went with it.
        verify(TestApp.categories().every(c => c.name !== "Books"))
        const gone = TestApp.find(settings, "undoImportButton")
        verify(gone === null || !gone.visible)
    }

    function test_aFileHandedToTheWindowOpensTheImportScreen() {
        TestApp.reset({ seed: true })
        const content = TestApp.loadRoot(testCase)
        TestApp.settle(content)
        // What a drop, the file manager or a later launch hands over.
        content.rootView.environment.requestImport(TestApp.writeFile("dropped.csv", "Date,Amount\n2024-03-07,1.00\n"))
        tryVerify(() => TestApp.find(content, "importConfirmButton") !== null)
        const vm = TestApp.find(content, "importViewModel")
        tryCompare(vm, "phase", ImportViewModel.Ready)
        compare(vm.toImport, 1)
        compare(TestApp.expenses().length, 0) // nothing is written before the user confirms
    }
}
