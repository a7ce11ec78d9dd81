import QtQuick
import QtTest
import Purslet
import PursletTest
import "../support/ScreenHelpers.js" as Screen

// A store that refuses every write, driven through the screens as a user meets it. Every change
// that cannot be saved ends in the screen's alert saying so and why, in the interface language,
// with the error haptic instead of the success one; the screen then shows what is stored: the
// add form and the category sheet stay open with what was typed, a deleted row comes back, the
// undo banner stays for another try. A restore rolls back and says so.
TestCase {
    id: testCase
    name: "FailedSaves"
    width: 390
    height: 844
    visible: true
    when: windowShown

    function loadSettings() {
        const screen = TestApp.loadScreen("SettingsView", testCase)
        verify(screen !== null)
        return screen
    }

    // Every field of every record, in store order.
    function snapshot() {
        return JSON.stringify({ categories: TestApp.categories(), expenses: TestApp.expenses() })
    }

    // A store whose records use every field: keys present, absent and empty, a legacy expense
    // without whole cents, notes with quotes and line breaks, expenses with and without category.
    function fillStore() {
        const food = TestApp.addCategory({ name: "Food", emoji: "🍔", colorHex: "#F97316", sortOrder: 0,
                                           localizationKey: "Food", createdAt: 1700000000 })
        const gifts = TestApp.addCategory({ name: "Gifts, \"big\"", emoji: "🎁", colorHex: "#ec4899", sortOrder: 3,
                                            createdAt: 1700000100.5 })
        TestApp.addCategory({ name: "Blank", emoji: "📦", colorHex: "#64748B", sortOrder: 1, localizationKey: "",
                              createdAt: 1600000000 })
        TestApp.addExpense({ amount: 12.5, date: TestApp.localDate(2025, 3, 2, 9, 30), note: "lunch \"with\"\nfriends",
                             category: food.id, createdAt: 1741000000.25 })
        TestApp.addExpense({ amount: 0.125, date: TestApp.localDate(2025, 3, 1), note: "", category: gifts.id,
                             createdAt: 1741000001 })
        TestApp.addExpense({ amount: 10.5, date: TestApp.localDate(2024, 12, 31, 23, 59, 59), note: "old",
                             legacy: true, createdAt: 1735000000 })
        return { food: food, gifts: gifts }
    }

    // The alert of a failed save, open, with its reason after the lead-in.
    function checkAlert(screen, identifier, lead) {
        const alert = TestApp.find(screen, identifier)
        verify(alert !== null, identifier)
        tryCompare(alert, "opened", true)
        const message = Screen.textOf(TestApp, verify, alert.contentItem, "alertMessage")
        verify(message.startsWith(lead) && message.length > lead.length + 1, message)
        return alert
    }

    function closeAlert(alert) {
        TestApp.tap(TestApp.find(alert.contentItem, "alertOKButton"))
        tryCompare(alert, "visible", false)
    }

    function openAddForm(screen) {
        TestApp.tap(TestApp.find(screen, "addExpenseButton"))
        const sheet = TestApp.find(screen, "addExpenseSheet")
        tryCompare(sheet, "opened", true)
        return sheet
    }

    function openEditor(screen, row) {
        Screen.scrollAndTap(TestApp, verify, TestApp.find(screen, row))
        const sheet = TestApp.find(screen, "settingsSheet")
        tryCompare(sheet, "opened", true)
        return sheet
    }

    function expenseRows(screen) {
        TestApp.find(screen, "expensesList").forceLayout()
        return TestApp.findAll(screen, "expenseRow")
    }

    // Each path on which a save can fail. `act` makes the change with writes refused and returns
    // what `check` needs; `retry` (optional) repeats it once writes work again.
    function test_failedSave_data() {
        return [
            { tag: "adding an expense", screen: "ExpensesView", alert: "addExpenseErrorAlert",
              haptics: ["lightImpact", "error"],
              act: screen => {
                  const sheet = openAddForm(screen)
                  TestApp.typeText(TestApp.find(sheet.contentItem, "amountField"), "9,99")
                  TestApp.typeText(TestApp.find(sheet.contentItem, "noteField"), "lunch\nwith Ann")
                  TestApp.tap(TestApp.find(sheet.contentItem, "saveButton"))
                  return sheet
              },
              check: (screen, sheet) => {
                  verify(sheet.opened, "the form stays open")
                  compare(TestApp.find(sheet.contentItem, "amountField").text, "9,99")
                  compare(TestApp.find(sheet.contentItem, "noteField").text, "lunch\nwith Ann")
                  compare(expenseRows(screen).length, 1, "only the stored expense is listed")
                  compare(Screen.textOf(TestApp, verify, screen, "monthTotal"), "7.50 €")
              },
              retry: (screen, sheet) => {
                  TestApp.tap(TestApp.find(sheet.contentItem, "saveButton"))
                  tryCompare(sheet, "visible", false)
                  compare(TestApp.expenses().map(e => e.note), ["lunch\nwith Ann", "dinner"])
                  compare(TestApp.haptics(), ["success"])
              } },
            { tag: "deleting an expense", screen: "ExpensesView", alert: "expensesErrorAlert",
              haptics: ["warning", "error"],
              act: screen => {
                  TestApp.swipe(expenseRows(screen)[0], -300)
                  return null
              },
              check: screen => {
                  tryCompare(expenseRows(screen), "length", 1)
                  compare(screen.viewModel.undoVisible, false, "nothing was deleted, nothing to undo")
                  compare(Screen.textOf(TestApp, verify, screen, "monthTotal"), "7.50 €")
              } },
            { tag: "undoing a deletion", screen: "ExpensesView", alert: "expensesErrorAlert",
              haptics: ["error"],
              prepare: screen => {
                  TestApp.swipe(expenseRows(screen)[0], -300)
                  tryCompare(screen.viewModel, "undoVisible", true)
                  tryCompare(TestApp.find(screen, "undoBanner"), "slide", 0)
              },
              act: screen => {
                  TestApp.tap(TestApp.find(screen, "undoDeleteButton"))
                  return null
              },
              check: screen => {
                  compare(expenseRows(screen).length, 0)
                  compare(screen.viewModel.undoVisible, true, "the banner stays for another try")
              },
              retry: screen => {
                  TestApp.tap(TestApp.find(screen, "undoDeleteButton"))
                  tryCompare(screen.viewModel, "undoVisible", false)
                  compare(TestApp.expenses().map(e => e.note), ["dinner"])
                  compare(TestApp.haptics(), ["success"])
              } },
            { tag: "renaming a category", screen: "SettingsView", alert: "categoryErrorAlert",
              haptics: ["lightImpact", "error"], language: "ru",
              act: screen => {
                  const sheet = openEditor(screen, "categoryRow-Food")
                  const field = Screen.descendant(sheet.contentItem, "categoryNameField")
                  TestApp.clearText(field)
                  TestApp.typeText(field, "Groceries")
                  TestApp.tap(Screen.descendant(sheet.contentItem, "saveButton"))
                  return sheet
              },
              check: (screen, sheet) => {
                  verify(sheet.opened, "the sheet stays open")
                  compare(Screen.descendant(sheet.contentItem, "categoryNameField").text, "Groceries")
                  compare(Screen.textOf(TestApp, verify, TestApp.find(screen, "categoryRow-Food"), "categoryName"), "Еда")
              },
              retry: (screen, sheet) => {
                  TestApp.tap(Screen.descendant(sheet.contentItem, "saveButton"))
                  tryCompare(sheet, "visible", false)
                  compare(TestApp.categories().map(c => c.name), ["Groceries", "Home"])
              } },
            { tag: "adding a category", screen: "SettingsView", alert: "categoryErrorAlert",
              haptics: ["lightImpact", "error"],
              act: screen => {
                  const sheet = openEditor(screen, "addCategoryButton")
                  TestApp.typeText(Screen.descendant(sheet.contentItem, "categoryNameField"), "Travel")
                  TestApp.tap(Screen.descendant(sheet.contentItem, "saveButton"))
                  return sheet
              },
              check: (screen, sheet) => {
                  verify(sheet.opened)
                  compare(Screen.descendant(sheet.contentItem, "categoryNameField").text, "Travel")
                  compare(TestApp.find(screen, "categoryRow-Travel"), null)
              } },
            { tag: "deleting a category in its editor", screen: "SettingsView", alert: "categoryErrorAlert",
              haptics: ["lightImpact", "warning", "error"],
              act: screen => {
                  const sheet = openEditor(screen, "categoryRow-Food")
                  Screen.scrollAndTap(TestApp, verify, Screen.descendant(sheet.contentItem, "deleteCategoryButton"))
                  return sheet
              },
              check: (screen, sheet) => {
                  verify(sheet.opened)
                  verify(TestApp.find(screen, "categoryRow-Food") !== null)
              } },
            { tag: "swiping a category away", screen: "SettingsView", alert: "errorAlert",
              haptics: ["error"],
              act: screen => {
                  const row = TestApp.find(screen, "categoryRow-Food")
                  TestApp.swipe(row, -220)
                  tryCompare(row, "swipeOffset", -88)
                  TestApp.tap(TestApp.find(row, "categoryDeleteAction"))
                  return null
              },
              check: screen => {
                  tryVerify(() => TestApp.find(screen, "categoryRow-Food") !== null, 5000, "the row is back")
                  compare(Screen.textOf(TestApp, verify, TestApp.find(screen, "categoryRow-Food"), "categoryCount"), "2")
              } },
            { tag: "deleting all expenses", screen: "SettingsView", alert: "errorAlert",
              haptics: ["warning", "error"],
              act: screen => {
                  Screen.scrollAndTap(TestApp, verify, TestApp.find(screen, "deleteAllExpensesButton"))
                  const dialog = TestApp.find(screen, "resetDialog")
                  tryCompare(dialog, "opened", true)
                  TestApp.tap(TestApp.find(screen, "resetConfirmButton"))
                  tryCompare(dialog, "visible", false)
                  return null
              },
              check: screen => {
                  compare(Screen.textOf(TestApp, verify, screen, "expenseCountValue"), "2")
                  compare(Screen.textOf(TestApp, verify, TestApp.find(screen, "categoryRow-Food"), "categoryCount"), "2")
              } }
        ]
    }

    function test_failedSave(data) {
        TestApp.reset({ language: data.language || "en" })
        const food = TestApp.addCategory({ name: "Food", emoji: "🍔", colorHex: "#F97316", sortOrder: 0,
                                           localizationKey: "Food" })
        TestApp.addCategory({ name: "Home", emoji: "🏠", colorHex: "#8B5CF6", sortOrder: 1 })
        TestApp.addExpense({ amount: 7.5, date: TestApp.localDate(2025, 3, 2, 19, 0), note: "dinner", category: food.id })
        if (data.screen === "SettingsView")
            TestApp.addExpense({ amount: 2, date: TestApp.localDate(2025, 2, 2), category: food.id })
        const screen = TestApp.loadScreen(data.screen, testCase)
        verify(screen !== null)
        if (data.prepare)
            data.prepare(screen)
        const before = snapshot()
        TestApp.refuseWrites(true)
        TestApp.clearHaptics()

        const state = data.act(screen)
        const alert = checkAlert(screen, data.alert, data.language === "ru" ? "Не удалось сохранить изменения."
                                                                            : "The changes could not be saved.")
        compare(Screen.textOf(TestApp, verify, alert.contentItem, "alertTitle"), data.language === "ru" ? "Ошибка" : "Error")
        compare(TestApp.haptics(), data.haptics, "the error haptic, no success one")
        compare(snapshot(), before, "the store holds what it held")
        compare(TestApp.hasUnsavedChanges(), false, "the context is back to what is stored")
        data.check(screen, state)

        closeAlert(alert)
        if (data.retry) {
            TestApp.refuseWrites(false)
            TestApp.clearHaptics()
            data.retry(screen, state)
        }
    }

    // The start-up maintenance that cannot be saved: the alert says so after the start-up alert,
    // and the screens show the store as it is (no default categories that were never written).
    function test_startupMaintenanceThatCannotBeSaved_data() {
        return [
            { tag: "a new store is seeded", storeError: undefined, categories: [], legacyAmount: 0 },
            { tag: "an old store is migrated, after the store alert", storeError: "damaged",
              categories: [{ name: "Еда", emoji: "🍔", colorHex: "#F97316", sortOrder: 0 }], legacyAmount: 10.5 }
        ]
    }

    function test_startupMaintenanceThatCannotBeSaved(data) {
        const options = { settings: { selectedTab: 2 } }
        if (data.storeError !== undefined)
            options.storeError = data.storeError
        TestApp.reset(options)
        for (const category of data.categories)
            TestApp.addCategory(category)
        if (data.legacyAmount > 0)
            TestApp.addExpense({ amount: data.legacyAmount, legacy: true })
        const before = snapshot()
        TestApp.refuseWrites(true)

        const content = TestApp.loadRoot(testCase)
        verify(content !== null)
        tryVerify(() => content.rootView !== null)
        const model = content.rootView.viewModel
        const alert = TestApp.find(content, "startupAlert")
        tryCompare(alert, "opened", true)
        if (data.storeError !== undefined) {
            compare(model.alertId, "store")
            TestApp.tap(TestApp.find(alert.contentItem, "alertOKButton"))
            tryCompare(model, "alertId", "save")
            tryCompare(alert, "opened", true)
        }
        compare(model.alertId, "save")
        compare(Screen.textOf(TestApp, verify, alert.contentItem, "alertTitle"), "Error")
        verify(Screen.textOf(TestApp, verify, alert.contentItem, "alertMessage").startsWith("The changes could not be saved."))
        compare(TestApp.haptics(), ["error"])
        compare(snapshot(), before)
        compare(TestApp.hasUnsavedChanges(), false)
        for (const category of data.categories)
            verify(TestApp.find(content, "categoryRow-" + category.name) !== null)
        compare(TestApp.find(content, "categoryRow-Food"), null, "no unsaved default is shown")
        closeAlert(alert)
        compare(model.alertShown, false)

        // The app goes on working: switching tabs still answers.
        TestApp.tap(TestApp.find(content, "tab-expenses"))
        compare(model.selectedTab, 0)
    }

    function test_failedRestoreLeavesEveryFieldAsItWas() {
        TestApp.reset({})
        fillStore()
        const before = snapshot()
        const screen = loadSettings()
        const path = TestApp.writeFile("backup.json", JSON.stringify({
            version: 2, exportedAt: "2025-03-01T10:00:00Z",
            categories: [{ name: "Food", emoji: "🥗", colorHex: "#000000", sortOrder: 9 },
                         { name: "Books", emoji: "📚", colorHex: "#3B82F6", sortOrder: 1 }],
            expenses: [{ amount: 99, date: "2025-03-02T09:00:00Z", note: "lunch", category: "Food" }]
        }))

        Screen.scrollAndTap(TestApp, verify, TestApp.find(screen, "restoreButton"))
        verify(screen.viewModel.data.isImporting)
        screen.viewModel.data.handleImport("file://" + path) // the picker hands over the chosen file
        const dialog = TestApp.find(screen, "restoreDialog")
        tryCompare(dialog, "opened", true)
        TestApp.refuseWrites(true)
        TestApp.clearHaptics()
        TestApp.tap(TestApp.find(dialog.contentItem, "restoreConfirmButton"))

        const alert = TestApp.find(screen, "errorAlert")
        tryCompare(alert, "opened", true)
        compare(Screen.textOf(TestApp, verify, alert.contentItem, "alertTitle"), "Error")
        const message = Screen.textOf(TestApp, verify, alert.contentItem, "alertMessage")
        verify(message.startsWith("Could not restore the backup: The changes could not be saved."), message)
        compare(snapshot(), before, "every field of every record as before")
        compare(TestApp.hasUnsavedChanges(), false, "the rollback left nothing pending")
        compare(TestApp.haptics(), [], "no success haptic")

        // The screen shows the old records.
        verify(TestApp.find(screen, "categoryRow-Books") === null)
        compare(Screen.textOf(TestApp, verify, TestApp.find(screen, "categoryRow-Food"), "categoryCount"), "1")
        compare(Screen.textOf(TestApp, verify, screen, "expenseCountValue"), "3")

        TestApp.tap(TestApp.find(alert.contentItem, "alertOKButton"))
        tryCompare(alert, "visible", false)
        verify(screen.viewModel.data.hasPendingRestore, "the file is kept for another try")
        compare(snapshot(), before)
    }
}
