import QtQuick
import QtTest
import Purslet
import PursletTest
import "../support/ScreenHelpers.js" as Screen

// Above phone width and up to 1,000 points the tabs and their bar keep a centred column of at
// most 640 points and sheets open as centred dialogs of phone width; at phone width both fill the
// window. Wider windows have their own layout (tst_wide.qml).
TestCase {
    id: testCase
    name: "Layout"
    width: 1920
    height: 1080
    visible: true
    when: windowShown

    function resizeWindow(width, height) {
        const window = testCase.Window.window
        testCase.width = width
        testCase.height = height
        window.width = width
        window.height = height
        tryCompare(window, "width", width)
        tryCompare(window.contentItem, "width", width)
    }

    function test_columnAndDialogs_data() {
        return [
            { tag: "phone 390", width: 390, height: 844, column: 390, sheetWidth: 390, dialog: false },
            { tag: "320", width: 320, height: 700, column: 320, sheetWidth: 320, dialog: false },
            { tag: "800", width: 800, height: 900, column: 640, sheetWidth: 390, dialog: true },
            { tag: "1000, the widest column", width: 1000, height: 800, column: 640, sheetWidth: 390, dialog: true }
        ]
    }

    function test_columnAndDialogs(data) {
        resizeWindow(data.width, data.height)
        TestApp.reset({})
        const content = TestApp.loadRoot(testCase)
        tryVerify(() => content.rootView !== null)
        content.width = data.width
        content.height = data.height

        const column = TestApp.find(content, "contentColumn")
        compare(column.width, data.column)
        compare(column.mapToItem(null, 0, 0).x, (data.width - data.column) / 2, "centred")
        const bar = TestApp.find(content, "tabBar")
        compare(bar.width, data.column, "the tab bar stays in the column")
        const list = TestApp.find(content, "expensesList")
        compare(list.width, data.column, "so does the list")

        TestApp.tap(TestApp.find(content, "addExpenseButton"))
        const sheet = TestApp.find(content, "addExpenseSheet")
        tryCompare(sheet, "opened", true)
        compare(sheet.asDialog, data.dialog)
        compare(sheet.width, data.sheetWidth)
        compare(sheet.x, Math.round((data.width - data.sheetWidth) / 2))
        if (data.dialog) {
            verify(sheet.height < data.height, "the window shows around the dialog")
            compare(sheet.y, Math.max(16, (data.height - sheet.height) / 2))
        } else {
            compare(sheet.y, 40)
        }
        const form = TestApp.find(sheet.contentItem, "amountField")
        verify(form.width > 0 && form.width < data.sheetWidth, "the form keeps the sheet's width")
        sheet.close()
        tryCompare(sheet, "visible", false)
    }

    function test_confirmationDialogKeepsPhoneWidth_data() {
        return [
            { tag: "390", width: 390, height: 844, dialogWidth: 374 },
            { tag: "1920", width: 1920, height: 1080, dialogWidth: 374 }
        ]
    }

    function test_confirmationDialogKeepsPhoneWidth(data) {
        resizeWindow(data.width, data.height)
        TestApp.reset({})
        TestApp.seed()
        const settings = TestApp.loadScreen("SettingsView", testCase, {})
        TestApp.tap(Screen.reveal(TestApp, TestApp.find(settings, "deleteAllExpensesButton")))
        const dialog = TestApp.find(settings, "resetDialog")
        tryCompare(dialog, "opened", true)
        compare(dialog.width, data.dialogWidth)
        compare(dialog.x, Math.round((data.width - data.dialogWidth) / 2))
        keyClick(Qt.Key_Escape)
        tryCompare(dialog, "visible", false)
    }

    function test_longRussianLabelsWrapInsteadOfBeingCut_data() {
        return [{ tag: "320", width: 320 }, { tag: "390", width: 390 }]
    }

    function test_longRussianLabelsWrapInsteadOfBeingCut(data) {
        resizeWindow(data.width, 844)
        TestApp.reset({ language: "ru" })
        TestApp.seed()
        const settings = TestApp.loadScreen("SettingsView", testCase, {})
        const restore = TestApp.find(settings, "restoreButton")
        const title = TestApp.find(restore, "rowTitle")
        compare(title.text, "Восстановить из резервной копии")
        verify(!title.truncated, "the label is not cut")
        verify(title.lineCount >= 1)
        verify(restore.height >= title.height, "the row grows with its label")
    }

    // A sheet's title too long for the room beside its buttons (the new rule's, in Russian) is
    // shown whole, on two lines if need be, and touches neither button.
    function test_longSheetTitleShowsWhole_data() {
        return [{ tag: "320", width: 320 }, { tag: "390", width: 390 }]
    }

    function test_longSheetTitleShowsWhole(data) {
        resizeWindow(data.width, 844)
        TestApp.reset({ language: "ru" })
        const view = TestApp.loadScreen("RecurringView", testCase, {})
        view.width = data.width
        view.viewModel.newRule()
        TestApp.settle(view)
        const title = TestApp.findAll(view, "navigationTitle").filter(t => t.visible && t.text.length > 0)
                                 .find(t => t.text.startsWith("Новый"))
        verify(title !== undefined, "the editor's title is shown")
        compare(title.text, "Новый регулярный расход")
        verify(!title.truncated, "the title is not cut")
        verify(title.contentWidth <= title.width + 1 && title.contentHeight <= title.height + 1, "the title stays in its box")
        const bar = title.parent
        const box = title.mapToItem(bar, 0, 0, title.width, title.height)
        verify(box.x >= 0 && box.x + box.width <= bar.width && box.y >= 0 && box.y + box.height <= bar.height, "inside the bar")
        for (const name of ["ruleCancelButton", "ruleSaveButton"]) {
            const button = TestApp.find(view, name)
            const edge = button.mapToItem(bar, 0, 0, button.width, button.height)
            verify(box.x + box.width <= edge.x || edge.x + edge.width <= box.x, name + " is apart from the title")
        }
    }

    // The categories group looks like every other group: round top corners, and hairlines only
    // between its rows (none above the first).
    function test_categoriesCardHasRoundCornersAndNoStrayHairline() {
        resizeWindow(390, 844)
        TestApp.reset({})
        TestApp.seed()
        const settings = TestApp.loadScreen("SettingsView", testCase, {})
        const section = TestApp.find(settings, "categoriesSection")
        const rows = section.shownRows
        compare(rows.length, 9, "eight categories and the add button, no zero-height rows")
        const first = TestApp.find(settings, "categoryRow-Food")
        compare(rows[0], first)
        verify(first.roundsTop, "the first row rounds the group's top corners")
        verify(!TestApp.find(settings, "categoryRow-Transport").roundsTop)
        for (const other of ["dataSection", "languageSection", "aboutSection"])
            compare(TestApp.find(settings, other).shownRows[0].y, 0, other)
    }
}
