import QtQuick
import QtTest
import Purslet
import PursletTest
import "../support/ScreenHelpers.js" as Screen

// The settings tab driven as a user drives it: category rows and their editor, swipe to
// delete, the data actions with their dialogs, alert and share sheet, the language list with
// the rebuild it causes, the haptics switch and the build information.
TestCase {
    id: testCase
    name: "SettingsView"
    width: 390
    height: 844
    visible: true
    when: windowShown

    readonly property double now: 1742036400 // 2025-03-15 12:00 Berlin
    readonly property double day: 86400

    function loadSettings(options) {
        TestApp.reset(options || {})
        const screen = TestApp.loadScreen("SettingsView", testCase)
        verify(screen !== null)
        TestApp.settle(screen)
        return screen
    }

    // Scrolls the list so that the item is on screen, as a user scrolls before tapping.
    function reveal(screen, item) {
        return Screen.reveal(TestApp, item)
    }

    function tapRow(screen, identifier) {
        const item = TestApp.find(screen, identifier)
        verify(item !== null, identifier)
        TestApp.tap(reveal(screen, item))
    }

    function checkmarkShown(content, raw) {
        const mark = Screen.descendant(TestApp.find(content, "languageRow-" + raw), "languageCheckmark")
        verify(mark !== null)
        return mark.visible
    }

    // ICU puts no-break spaces into some date texts.
    function spaced(text) {
        return text.replace(/[\u00A0\u202F]/g, " ")
    }

    function backup(categories, expenses) {
        return JSON.stringify({ version: 2, exportedAt: "2025-03-01T10:00:00Z", categories: categories,
                                expenses: expenses })
    }

    function test_categoryRowsUseStoredNamesAndCountAllMonths() {
        TestApp.reset({ language: "ru" })
        const food = TestApp.addCategory({ name: "Food", emoji: "🍔", colorHex: "#F97316", sortOrder: 0,
                                           localizationKey: "Food" })
        const gifts = TestApp.addCategory({ name: "Gifts", emoji: "🎁", colorHex: "#EC4899", sortOrder: 1 })
        TestApp.addExpense({ amount: 4, category: food.id, date: TestApp.localDate(2025, 3, 2) })
        TestApp.addExpense({ amount: 6, category: food.id, date: TestApp.localDate(2024, 11, 20) })
        TestApp.addExpense({ amount: 9 })
        const screen = TestApp.loadScreen("SettingsView", testCase)

        const row = TestApp.find(screen, "categoryRow-Food")
        verify(row !== null, "the identifier keeps the stored name in every language")
        compare(TestApp.find(row, "categoryName").text, "Еда")
        compare(TestApp.find(row, "categoryCount").text, "2")
        compare(TestApp.find(TestApp.find(screen, "categoryRow-Gifts"), "categoryCount").text, "0")
        compare(Screen.textOf(TestApp, verify, screen, "expenseCountValue"), "3")
        compare(Screen.textOf(TestApp, verify, screen, "currencyValue"), "EUR")
        compare(TestApp.find(screen, "navigationTitle").text, "Настройки")

        // Counts follow the store.
        TestApp.addExpense({ amount: 1, category: gifts.id })
        tryCompare(TestApp.find(TestApp.find(screen, "categoryRow-Gifts"), "categoryCount"), "text", "1")
        compare(Screen.textOf(TestApp, verify, screen, "expenseCountValue"), "4")
    }

    function test_tappingARowEditsTheCategory() {
        const screen = loadSettings({})
        TestApp.addCategory({ name: "Food", emoji: "🍔", colorHex: "#F97316", sortOrder: 0, localizationKey: "Food" })
        tapRow(screen, "categoryRow-Food")
        compare(TestApp.haptics(), ["lightImpact"])
        const sheet = TestApp.find(screen, "settingsSheet")
        tryCompare(sheet, "opened", true)
        const field = TestApp.find(screen, "categoryNameField")
        compare(field.text, "Food")
        TestApp.clearText(field)
        TestApp.typeText(field, "Groceries")
        TestApp.tap(TestApp.find(screen, "saveButton"))
        tryCompare(screen.viewModel, "sheetKind", SettingsViewModel.None)
        tryCompare(sheet, "visible", false)
        const row = TestApp.find(screen, "categoryRow-Groceries")
        verify(row !== null)
        compare(TestApp.find(row, "categoryName").text, "Groceries")
        compare(TestApp.categories()[0].localizationKey, undefined)
        compare(TestApp.haptics(), ["lightImpact", "success"])
    }

    function test_addCategoryPutsItLast() {
        const screen = loadSettings({})
        TestApp.addCategory({ name: "A", sortOrder: 4 })
        tapRow(screen, "addCategoryButton")
        tryCompare(TestApp.find(screen, "settingsSheet"), "opened", true)
        compare(screen.viewModel.sheetId, "new")
        const title = TestApp.findAll(screen, "navigationTitle").map(t => t.text)
        verify(title.indexOf("New category") >= 0, title)
        verify(TestApp.find(screen, "deleteCategoryButton") === null
               || !TestApp.find(screen, "deleteCategoryButton").visible)
        TestApp.typeText(TestApp.find(screen, "categoryNameField"), "  Travel  ")
        TestApp.tap(TestApp.find(screen, "saveButton"))
        tryCompare(screen.viewModel, "sheetKind", SettingsViewModel.None)
        const categories = TestApp.categories()
        compare(categories.map(c => c.name), ["A", "Travel"])
        compare(categories[1].sortOrder, 5)
        verify(TestApp.find(screen, "categoryRow-Travel") !== null)
    }

    function test_sheetClosesLikeEverySheet() {
        const screen = loadSettings({})
        tapRow(screen, "addCategoryButton")
        const sheet = TestApp.find(screen, "settingsSheet")
        tryCompare(sheet, "opened", true)
        TestApp.typeText(TestApp.find(screen, "categoryNameField"), "Unsaved")
        keyClick(Qt.Key_Escape)
        tryCompare(sheet, "visible", false)
        compare(screen.viewModel.sheetKind, SettingsViewModel.None)
        compare(TestApp.categories().length, 0, "closing stores nothing")
        compare(TestApp.haptics(), ["lightImpact"], "the gesture plays no haptic")

        // Cancel closes it too.
        tapRow(screen, "addCategoryButton")
        tryCompare(sheet, "opened", true)
        TestApp.tap(TestApp.find(screen, "cancelButton"))
        tryCompare(sheet, "visible", false)
        compare(screen.viewModel.sheetKind, SettingsViewModel.None)
    }

    function test_swipingAwayACategoryKeepsItsExpenses() {
        const screen = loadSettings({})
        const food = TestApp.addCategory({ name: "Food", sortOrder: 0 })
        TestApp.addCategory({ name: "Home", sortOrder: 1 })
        TestApp.addExpense({ amount: 3, category: food.id })
        TestApp.addExpense({ amount: 4, category: food.id })
        const row = reveal(screen, TestApp.find(screen, "categoryRow-Food"))
        TestApp.swipe(row, -220)
        tryCompare(row, "swipeOffset", -88)
        TestApp.tap(TestApp.find(row, "categoryDeleteAction"))
        tryVerify(() => TestApp.find(screen, "categoryRow-Food") === null)
        compare(TestApp.categories().map(c => c.name), ["Home"])
        compare(TestApp.expenses().length, 2)
        compare(TestApp.expenses().filter(e => e.category === undefined).length, 2)
        compare(Screen.textOf(TestApp, verify, screen, "expenseCountValue"), "2")
        compare(TestApp.haptics(), [], "no confirmation and no haptic")
        compare(screen.viewModel.sheetKind, SettingsViewModel.None, "a swipe is not a tap")
    }

    function test_deleteAllExpenses() {
        const screen = loadSettings({})
        const food = TestApp.addCategory({ name: "Food", sortOrder: 0 })
        TestApp.addExpense({ amount: 3, category: food.id })
        TestApp.addExpense({ amount: 5 })
        const dialog = TestApp.find(screen, "resetDialog")

        tapRow(screen, "deleteAllExpensesButton")
        tryCompare(dialog, "opened", true)
        compare(TestApp.find(screen, "confirmationTitle").text, "Delete all expenses?")
        compare(TestApp.find(screen, "confirmationMessage").text,
                "Categories will stay; only expense records will be deleted.")
        compare(TestApp.haptics(), [])
        TestApp.tap(TestApp.find(screen, "confirmCancelButton"))
        tryCompare(dialog, "visible", false)
        compare(TestApp.expenses().length, 2)

        tapRow(screen, "deleteAllExpensesButton")
        tryCompare(dialog, "opened", true)
        compare(TestApp.find(screen, "resetConfirmButton").text, "Delete")
        TestApp.tap(TestApp.find(screen, "resetConfirmButton"))
        tryCompare(dialog, "visible", false)
        compare(TestApp.expenses().length, 0)
        compare(TestApp.categories().length, 1)
        compare(Screen.textOf(TestApp, verify, screen, "expenseCountValue"), "0")
        compare(TestApp.find(TestApp.find(screen, "categoryRow-Food"), "categoryCount").text, "0")
        compare(TestApp.haptics(), ["warning"])
    }

    function test_restoreAfterConfirmation() {
        const screen = loadSettings({})
        TestApp.addCategory({ name: "Old", sortOrder: 0 })
        const path = TestApp.writeFile("backup.json", backup(
            [{ name: "Books", emoji: "📚", colorHex: "#3B82F6", sortOrder: 1 }],
            [{ amount: 12.5, date: "2025-03-02T09:00:00Z", note: "novel", category: "Books" }]))

        tapRow(screen, "restoreButton")
        compare(TestApp.haptics(), ["lightImpact"])
        verify(screen.viewModel.data.isImporting)
        // The picker hands over the chosen file.
        screen.viewModel.data.handleImport("file://" + path)
        const dialog = TestApp.find(screen, "restoreDialog")
        tryCompare(dialog, "opened", true)
        compare(TestApp.find(dialog.contentItem, "confirmationTitle").text, "Restore from backup?")
        compare(TestApp.find(dialog.contentItem, "confirmationMessage").text,
                "Current expenses and categories will be replaced. They are backed up first, into the automatic backups folder.")
        compare(TestApp.categories().map(c => c.name), ["Old"], "nothing changes before Restore")

        TestApp.tap(TestApp.find(dialog.contentItem, "restoreConfirmButton"))
        tryCompare(dialog, "visible", false)
        tryCompare(screen.viewModel.data, "busy", false)
        compare(TestApp.categories().map(c => c.name), ["Books"])
        // The data it replaced was backed up first, where the picker now starts.
        const folder = TestApp.temporaryPath() + "/backups"
        compare(screen.viewModel.data.pickerFolder.toString(), "file://" + folder)
        const before = TestApp.readFile(folder + "/purslet-backup-2025-03-15.json")
        verify(before.indexOf("\"name\": \"Old\"") >= 0, before)
        compare(TestApp.haptics(), ["lightImpact", "success"])
        tryVerify(() => TestApp.find(screen, "categoryRow-Books") !== null)
        verify(TestApp.find(screen, "categoryRow-Old") === null)
        compare(Screen.textOf(TestApp, verify, screen, "expenseCountValue"), "1")
        compare(screen.viewModel.data.hasPendingRestore, false)
    }

    function test_badBackupsShowTheErrorAndChangeNothing_data() {
        return [
            { tag: "not a backup", text: "{\"hello\": 1}", expected: "Could not read the backup: " },
            { tag: "not JSON", text: "12,5;EUR", expected: "Could not read the backup: " },
            { tag: "newer format",
              text: JSON.stringify({ version: 9, exportedAt: "2025-03-01T10:00:00Z", categories: [], expenses: [] }),
              expected: "Could not read the backup: This backup was created by a newer version of the app (format 9)." },
            { tag: "empty backup", text: backup([], []),
              expected: "Could not read the backup: The backup file has no categories and no expenses." },
            { tag: "empty file", text: "", expected: "Could not read the backup: " },
            { tag: "unreadable", missing: true, expected: "Could not read the backup: " }
        ]
    }

    function test_badBackupsShowTheErrorAndChangeNothing(data) {
        const screen = loadSettings({})
        TestApp.addCategory({ name: "Old", sortOrder: 0 })
        const path = data.missing ? TestApp.temporaryPath() + "/missing.json" : TestApp.writeFile("bad.json", data.text)
        screen.viewModel.data.handleImport(path)
        const alert = TestApp.find(screen, "errorAlert")
        tryCompare(alert, "opened", true)
        compare(TestApp.find(alert.contentItem, "alertTitle").text, "Error")
        const message = TestApp.find(alert.contentItem, "alertMessage").text
        verify(message.startsWith(data.expected), message)
        if (data.expected.endsWith("."))
            compare(message, data.expected)
        compare(TestApp.find(alert.contentItem, "alertOKButton").text, "OK")
        verify(!TestApp.find(screen, "restoreDialog").visible)
        compare(TestApp.categories().map(c => c.name), ["Old"])

        TestApp.tap(TestApp.find(alert.contentItem, "alertOKButton"))
        tryCompare(alert, "visible", false)
        compare(screen.viewModel.errorShown, false)
        // The next error shows the alert again.
        screen.viewModel.data.handleImport(path)
        tryCompare(alert, "opened", true)
    }

    function test_failedRestoreKeepsTheStore() {
        const screen = loadSettings({})
        TestApp.addCategory({ name: "Old", sortOrder: 0 })
        screen.viewModel.data.handleImport(TestApp.writeFile("backup.json", backup(
            [{ name: "New", emoji: "x", colorHex: "#000000", sortOrder: 0 }], [])))
        const dialog = TestApp.find(screen, "restoreDialog")
        tryCompare(dialog, "opened", true)
        TestApp.refuseWrites(true)
        TestApp.tap(TestApp.find(dialog.contentItem, "restoreConfirmButton"))
        const alert = TestApp.find(screen, "errorAlert")
        tryCompare(alert, "opened", true)
        verify(TestApp.find(alert.contentItem, "alertMessage").text.startsWith("Could not restore the backup: "))
        compare(TestApp.categories().map(c => c.name), ["Old"])
        verify(screen.viewModel.data.hasPendingRestore)
        verify(TestApp.find(screen, "categoryRow-Old") !== null)
    }

    function test_pickerStartsInDocumentsUntilBackupsExistAndFiltersJSON_data() {
        return [{ tag: "en", language: "en", filter: "JSON files (*.json)" },
                { tag: "ru", language: "ru", filter: "Файлы JSON (*.json)" }]
    }

    function test_pickerStartsInDocumentsUntilBackupsExistAndFiltersJSON(data) {
        const screen = loadSettings({ language: data.language })
        compare(screen.viewModel.data.pickerFilters, [data.filter])
        verify(screen.viewModel.data.pickerFolder.toString().indexOf("/backups") < 0)
        TestApp.addCategory({ name: "Food", sortOrder: 0 })
        TestApp.advanceTime(10000) // the start-up and change checks fall due: the first backup
        tryVerify(() => screen.viewModel.data.automaticBackupsStatus.length > 0
                  && !screen.viewModel.data.automaticBackupsFailed
                  && screen.viewModel.data.pickerFolder.toString().endsWith("/backups"))
    }

    function test_automaticBackupSchedule() {
        const screen = loadSettings({})
        compare(screen.viewModel.data.automaticBackupsEnabled, true)
        compare(Screen.textOf(TestApp, verify, screen, "automaticBackupsStatus"), "No automatic backup yet")
        const food = TestApp.addCategory({ name: "Food", sortOrder: 0 })
        TestApp.advanceTime(10000)
        tryCompare(TestApp.find(screen, "automaticBackupsStatus"), "text", "Last: today at 12:00")
        const folder = TestApp.temporaryPath() + "/backups"
        verify(TestApp.readFile(folder + "/purslet-backup-2025-03-15.json").indexOf("Food") >= 0)

        // No change: none due, even days later.
        TestApp.setNow(now + 3 * day)
        screen.viewModel.environment.automaticBackups.checkSchedule()
        TestApp.settle(screen)
        compare(TestApp.readFile(folder + "/purslet-backup-2025-03-18.json"), "")

        // A change a day later: one more.
        TestApp.addExpense({ amount: 4, category: food.id })
        TestApp.advanceTime(10000)
        tryVerify(() => TestApp.readFile(folder + "/purslet-backup-2025-03-18.json").length > 0)
    }

    function test_aLastBackupInTheFutureCountsAsDue() {
        const screen = loadSettings({})
        const food = TestApp.addCategory({ name: "Food", sortOrder: 0 })
        TestApp.advanceTime(10000)
        const folder = TestApp.temporaryPath() + "/backups"
        tryCompare(TestApp.find(screen, "automaticBackupsStatus"), "text", "Last: today at 12:00")
        // A clock that was a year ahead recorded the last backup then; hours later, with a
        // change, a backup is due (one in the past that recent would not be).
        TestApp.setSetting("automaticBackupLastAt", now + 365 * day, "real")
        TestApp.setNow(now + 0.6 * day)
        TestApp.addExpense({ amount: 4, category: food.id })
        TestApp.advanceTime(10000)
        tryVerify(() => TestApp.readFile(folder + "/purslet-backup-2025-03-16.json").length > 0)
    }

    function test_failedAutomaticBackupIsShownInTheLine() {
        const screen = loadSettings({})
        // The backups folder is a file.
        TestApp.writeFile("backups", "not a folder")
        TestApp.addCategory({ name: "Food", sortOrder: 0 })
        TestApp.advanceTime(10000)
        tryVerify(() => screen.viewModel.data.automaticBackupsFailed)
        verify(Screen.textOf(TestApp, verify, screen, "automaticBackupsStatus").startsWith("Last backup failed: "))
        verify(!TestApp.find(screen, "errorAlert").visible)
        compare(TestApp.readFile(TestApp.temporaryPath() + "/backups"), "not a folder")
    }

    function test_amountTooLargeForADoubleIsReportedAsAnAmount() {
        const screen = loadSettings({})
        TestApp.addCategory({ name: "Old", sortOrder: 0 })
        const text = '{"version": 2, "exportedAt": "2025-03-01T10:00:00Z", "categories": [], "expenses": ' +
                     '[{"amount": 1e400, "date": "2025-03-02T09:00:00Z", "note": ""}]}'
        screen.viewModel.data.handleImport(TestApp.writeFile("huge.json", text))
        const alert = TestApp.find(screen, "errorAlert")
        tryCompare(alert, "opened", true)
        compare(TestApp.find(alert.contentItem, "alertMessage").text,
                "Could not read the backup: The backup contains an amount that is too large.")
        compare(TestApp.categories().map(c => c.name), ["Old"])
    }

    function test_saveAsCopiesTheExactBytes() {
        const screen = loadSettings({})
        tapRow(screen, "openInAnotherAppButton")
        const sheet = TestApp.find(screen, "settingsSheet")
        tryCompare(sheet, "opened", true)
        let view = TestApp.find(sheet.contentItem, "shareFileName")
        while (view && view.chooseSaveLocation === undefined)
            view = view.parent
        verify(view !== null)
        const share = view.shareSheet
        compare(share.suggestedName, "expenses-2025-03-15.csv")
        const chosen = TestApp.temporaryPath() + "/chosen.json"
        let suggested = ""
        view.chooseSaveLocation = (url) => { suggested = url; return "file://" + chosen }
        TestApp.tap(TestApp.find(sheet.contentItem, "saveAsButton"))
        tryVerify(() => share.savedPath.length > 0)
        verify(suggested.endsWith("/expenses-2025-03-15.csv"), suggested)
        compare(TestApp.readFile(chosen), TestApp.readFile(share.path))
        compare(TestApp.find(sheet.contentItem, "savedToLabel").text, "Saved to " + chosen)

        // A folder that is not there: an alert, and no file.
        view.chooseSaveLocation = (url) => TestApp.temporaryPath() + "/missing/x.json"
        TestApp.tap(TestApp.find(sheet.contentItem, "saveAsButton"))
        const alert = TestApp.find(screen, "saveAsErrorAlert")
        tryCompare(alert, "opened", true)
        verify(TestApp.find(alert.contentItem, "alertMessage").text.startsWith("Could not save the file: "))
        compare(TestApp.readFile(TestApp.temporaryPath() + "/missing/x.json"), "")
    }

    // "Export CSV" and "Backup (JSON)" ask where first and write there; a file already there is
    // replaced only after "Replace"; the share panel is not shown.
    function test_exportAndBackupWriteWhereTheUserSays_data() {
        return [
            { tag: "CSV", button: "exportCSVButton", dialog: "exportSaveDialog", name: "expenses-2025-03-15.csv",
              check: (text) => text === "Date,Amount,Currency,Category,Note\n" },
            { tag: "backup", button: "backupButton", dialog: "backupSaveDialog", name: "purslet-backup-2025-03-15.json",
              check: (text) => text.indexOf("\"version\": 2") >= 0 }
        ]
    }

    function test_exportAndBackupWriteWhereTheUserSays(data) {
        const screen = loadSettings({})
        const dialog = TestApp.find(screen, data.dialog)
        verify(dialog !== null)
        let suggested = ""
        const target = TestApp.temporaryPath() + "/" + data.name
        dialog.chooseLocation = (url) => { suggested = url; return "file://" + target }
        tapRow(screen, data.button)
        compare(TestApp.haptics(), ["lightImpact"])
        verify(suggested.endsWith("/" + data.name), "today's dated name: " + suggested)
        tryCompare(screen.viewModel.data, "busy", false)
        verify(data.check(TestApp.readFile(target)), TestApp.readFile(target))
        compare(screen.viewModel.sheetKind, SettingsViewModel.None, "no share panel")
        const saved = TestApp.find(screen, "dataSavedLabel")
        tryVerify(() => saved.visible)
        compare(saved.text, "Saved to " + target)

        // The second export of the day: asked first; "Cancel" keeps the file as it is.
        TestApp.writeFile(data.name, "kept")
        tapRow(screen, data.button)
        const question = TestApp.find(screen, "replaceFileDialog")
        tryCompare(question, "opened", true)
        compare(TestApp.find(question.contentItem, "confirmationTitle").text, "“" + data.name + "” already exists. Replace it?")
        TestApp.tap(TestApp.find(question.contentItem, "confirmCancelButton"))
        tryCompare(question, "visible", false)
        compare(screen.viewModel.data.busy, false)
        compare(TestApp.readFile(target), "kept")
        // "Replace" writes it.
        tapRow(screen, data.button)
        tryCompare(question, "opened", true)
        TestApp.tap(TestApp.find(question.contentItem, "replaceConfirmButton"))
        tryVerify(() => data.check(TestApp.readFile(target)))
    }

    function test_exportToAPlaceThatCannotBeWrittenSaysWhy() {
        const screen = loadSettings({})
        TestApp.find(screen, "exportSaveDialog").chooseLocation = (url) => "file://" + TestApp.temporaryPath() + "/missing/x.csv"
        tapRow(screen, "exportCSVButton")
        tryCompare(screen.viewModel, "errorShown", true)
        verify(screen.viewModel.errorMessage.length > 0)
        compare(TestApp.find(screen, "dataSavedLabel").visible, false, "nothing is said to be saved")
        compare(TestApp.readFile(TestApp.temporaryPath() + "/missing/x.csv"), "")
    }

    function test_openInAnotherAppSaysWhenNothingOpensTheFile() {
        const screen = loadSettings({})
        tapRow(screen, "openInAnotherAppButton")
        const sheet = TestApp.find(screen, "settingsSheet")
        tryCompare(sheet, "opened", true)
        compare(TestApp.find(sheet.contentItem, "openFailedLabel").visible, false)
        // No desktop here to open a CSV file with (the tests run without one).
        TestApp.tap(TestApp.find(sheet.contentItem, "openFileButton"))
        const label = TestApp.find(sheet.contentItem, "openFailedLabel")
        tryVerify(() => label.visible)
        verify(label.text.startsWith("No application on this computer opens “expenses-"), label.text)
    }

    function test_exportOpensTheShareSheet_data() {
        return [
            { tag: "CSV", button: "openInAnotherAppButton", prefix: "expenses-", suffix: ".csv" }
        ]
    }

    function test_exportOpensTheShareSheet(data) {
        const screen = loadSettings({})
        tapRow(screen, data.button)
        compare(TestApp.haptics(), ["lightImpact"])
        tryCompare(screen.viewModel.data, "busy", false)
        const sheet = TestApp.find(screen, "settingsSheet")
        tryCompare(sheet, "opened", true)
        compare(screen.viewModel.sheetKind, SettingsViewModel.Share)
        const name = Screen.textOf(TestApp, verify, sheet.contentItem, "shareFileName")
        verify(name.startsWith(data.prefix) && name.endsWith(data.suffix), name)
        compare(screen.viewModel.sheetId, "share-" + name)
        verify(Screen.textOf(TestApp, verify, sheet.contentItem, "shareFolder").length > 0)
        compare(Screen.textOf(TestApp, verify, sheet.contentItem, "shareMessage"), "The file is ready to share.")
        compare(TestApp.find(sheet.contentItem, "pathCopiedLabel").opacity, 0)
        TestApp.tap(TestApp.find(sheet.contentItem, "copyPathButton"))
        tryCompare(TestApp.find(sheet.contentItem, "pathCopiedLabel"), "opacity", 1)
        const path = Screen.textOf(TestApp, verify, sheet.contentItem, "shareFolder") + "/" + name
        if (data.suffix === ".csv")
            compare(TestApp.readFile(path), "Date,Amount,Currency,Category,Note\n")
        else
            verify(TestApp.readFile(path).indexOf("\"version\": 2") >= 0)

        TestApp.tap(TestApp.find(sheet.contentItem, "shareCloseButton"))
        tryCompare(sheet, "visible", false)
        compare(screen.viewModel.sheetKind, SettingsViewModel.None)
    }

    function test_languageRowsAndTheRebuild() {
        TestApp.reset({ language: "en", settings: { selectedTab: 2 } })
        const content = TestApp.loadRoot(testCase)
        tryVerify(() => content.rootView !== null)
        TestApp.settle(content)
        const firstRoot = content.rootView
        let system = TestApp.find(content, "languageRow-system")
        compare(TestApp.find(system, "languageSubtitle").text, "English")
        compare(TestApp.find(system, "languageTitle").text, "System")
        verify(checkmarkShown(content, "en"))
        compare(Screen.descendant(TestApp.find(content, "languageRow-en"), "languageCheckmark").color, Theme.accent)
        verify(!checkmarkShown(content, "ru"))
        compare(TestApp.find(TestApp.find(content, "languageRow-ru"), "languageTitle").text, "Русский")

        // Tapping the current choice still plays the haptic and rebuilds nothing.
        TestApp.clearHaptics()
        tapRow(content, "languageRow-en")
        compare(TestApp.haptics(), ["selection"])
        TestApp.settle(content) // a rebuild would have been queued by now
        verify(content.rootView === firstRoot)

        tapRow(content, "languageRow-ru")
        compare(TestApp.haptics(), ["selection", "selection"])
        tryVerify(() => content.rootView !== firstRoot)
        tryVerify(() => TestApp.find(content, "languageRow-ru") !== null)
        compare(TestApp.setting("appLanguage"), "ru")
        compare(TestApp.find(content, "tab-settings").text, "Настройки")
        verify(checkmarkShown(content, "ru"))
        verify(!checkmarkShown(content, "en"))
        compare(TestApp.find(TestApp.find(content, "languageRow-system"), "languageTitle").text, "Системный")
        compare(TestApp.find(TestApp.find(content, "languageRow-system"), "languageSubtitle").text, "Русский")
        compare(TestApp.find(TestApp.find(content, "categoryRow-Food"), "categoryName").text, "Еда")

        tapRow(content, "languageRow-system")
        tryVerify(() => TestApp.find(content, "tab-settings") !== null
                        && TestApp.find(content, "tab-settings").text === "Settings")
        compare(TestApp.setting("appLanguage"), "system")
        compare(TestApp.find(TestApp.find(content, "languageRow-system"), "languageSubtitle").text, "English")
        verify(checkmarkShown(content, "system"))
    }

    function test_hapticsSwitch() {
        const screen = loadSettings({})
        const toggle = TestApp.find(screen, "hapticsToggle")
        verify(toggle.checked)
        tapRow(screen, "hapticsToggle")
        compare(toggle.checked, false)
        compare(TestApp.setting("hapticsEnabled"), false)
        compare(TestApp.haptics(), [])
        tapRow(screen, "addCategoryButton")
        compare(TestApp.haptics(), [], "no feedback anywhere while off")
        keyClick(Qt.Key_Escape)
        tryCompare(TestApp.find(screen, "settingsSheet"), "visible", false)

        tapRow(screen, "hapticsToggle")
        compare(toggle.checked, true)
        compare(TestApp.setting("hapticsEnabled"), true)
        compare(TestApp.haptics(), ["success"])
    }

    function test_buildInformation_data() {
        return [
            { tag: "no install date", buildDate: "—", expiry: "—", color: "secondaryLabel" },
            { tag: "0 days left", installedAt: now - 8 * day, buildDate: "Mar 7, 2025",
              expiry: "Mar 14, 2025 · Expires in 0 days", color: "destructive" },
            { tag: "2 days left", installedAt: now - 5 * day, buildDate: "Mar 10, 2025",
              expiry: "Mar 17, 2025 · Expires in 2 days", color: "warning" },
            { tag: "5 days left", installedAt: now - 2 * day, buildDate: "Mar 13, 2025",
              expiry: "Mar 20, 2025 · Expires in 5 days", color: "secondaryLabel" },
            { tag: "Russian", language: "ru", installedAt: now - 5 * day, buildDate: "10 мар. 2025 г.",
              expiry: "17 мар. 2025 г. · Истекает через 2 дн.", color: "warning" }
        ]
    }

    function test_buildInformation(data) {
        const options = { now: now, language: data.language || "en" }
        if (data.installedAt !== undefined)
            options.installedAt = data.installedAt
        const screen = loadSettings(options)
        compare(Screen.textOf(TestApp, verify, screen, "versionValue"), "1.0 (1)")
        compare(spaced(Screen.textOf(TestApp, verify, screen, "buildDateValue")), data.buildDate)
        const expiry = TestApp.find(screen, "expiryValue")
        compare(spaced(expiry.text), data.expiry)
        compare(expiry.color, Theme[data.color])
    }
}
