import QtQuick
import QtTest
import Purslet
import PursletTest

// A store that refuses every write, driven through the screens as a user meets it: the start-up
// maintenance, deleting a category from its editor or by a swipe and deleting all expenses carry
// on with the change kept in the context and nothing shown; a restore rolls back, says so and
// leaves every field of every record as it was.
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
        wait(50) // let the layouts place the rows
        return screen
    }

    // The item of that identifier among the item's own descendants (visible or not), or null.
    function descendant(item, identifier) {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (child.objectName === identifier)
                return child
            const found = descendant(child, identifier)
            if (found)
                return found
        }
        return null
    }

    // Scrolls the nearest enclosing list or form so that the item is on screen, then taps it.
    function scrollAndTap(item) {
        verify(item !== null)
        let flickable = item.parent
        while (flickable && flickable.contentY === undefined)
            flickable = flickable.parent
        if (flickable) {
            const position = item.mapToItem(flickable.contentItem, 0, 0)
            flickable.contentY = Math.max(0, Math.min(position.y - 80, flickable.contentHeight - flickable.height))
            wait(0)
        }
        TestApp.tap(item)
    }

    function textOf(item, identifier) {
        const found = TestApp.find(item, identifier)
        verify(found !== null, identifier)
        return found.text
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

    function test_startupMaintenanceCarriesOn_data() {
        return [
            { tag: "a new store is seeded", categories: [], legacyAmount: 0,
              shown: ["Food", "Transport", "Home", "Health", "Entertainment", "Shopping", "Phone", "Other"] },
            { tag: "an old store is migrated", categories: [{ name: "Еда", emoji: "🍔", colorHex: "#F97316", sortOrder: 0 }],
              legacyAmount: 10.5, shown: ["Food"] }
        ]
    }

    function test_startupMaintenanceCarriesOn(data) {
        TestApp.reset({ settings: { selectedTab: 2 } })
        for (const category of data.categories)
            TestApp.addCategory(category)
        if (data.legacyAmount > 0)
            TestApp.addExpense({ amount: data.legacyAmount, legacy: true })
        TestApp.refuseWrites(true)

        const content = TestApp.loadRoot(testCase)
        verify(content !== null)
        tryVerify(() => content.rootView !== null)
        const root = content.rootView
        tryVerify(() => TestApp.hasUnsavedChanges(), 5000, "the start-up task ran and its save failed")
        compare(root.viewModel.alertShown, false, "a failed maintenance save shows nothing")
        compare(root.viewModel.selectedTab, 2)

        // The settings tab lists what the context holds, the unsaved defaults included.
        for (const name of data.shown) {
            tryVerify(() => TestApp.find(content, "categoryRow-" + name) !== null, 5000, name)
            compare(textOf(TestApp.find(content, "categoryRow-" + name), "categoryName"), name)
        }
        compare(TestApp.categories().map(c => c.name), data.shown)
        if (data.legacyAmount > 0)
            compare(TestApp.expenses()[0].amountCents, 1050)
        else
            compare(TestApp.categories().map(c => c.localizationKey), data.shown)

        // The app goes on working: switching tabs still answers.
        TestApp.tap(TestApp.find(content, "tab-expenses"))
        compare(root.viewModel.selectedTab, 0)
    }

    function test_deletingFromTheEditorCarriesOn() {
        TestApp.reset({})
        const food = TestApp.addCategory({ name: "Food", emoji: "🍔", colorHex: "#F97316", sortOrder: 0 })
        TestApp.addCategory({ name: "Home", emoji: "🏠", colorHex: "#8B5CF6", sortOrder: 1 })
        TestApp.addExpense({ amount: 7.5, category: food.id })
        const screen = loadSettings()
        TestApp.refuseWrites(true)

        scrollAndTap(TestApp.find(screen, "categoryRow-Food"))
        const sheet = TestApp.find(screen, "settingsSheet")
        tryCompare(sheet, "opened", true)
        const button = descendant(sheet.contentItem, "deleteCategoryButton")
        verify(button !== null && button.visible)
        scrollAndTap(button)

        tryCompare(sheet, "visible", false)
        tryVerify(() => TestApp.find(screen, "categoryRow-Food") === null)
        verify(TestApp.find(screen, "categoryRow-Home") !== null)
        compare(TestApp.categories().map(c => c.name), ["Home"])
        compare(TestApp.expenses().length, 1)
        compare(TestApp.expenses()[0].category, undefined, "the expense lost its category in the context")
        compare(textOf(screen, "expenseCountValue"), "1")
        verify(TestApp.hasUnsavedChanges(), "the deletion waits in the context")
        compare(TestApp.find(screen, "errorAlert").visible, false, "nothing is shown")
        compare(TestApp.haptics(), ["lightImpact", "warning"])
    }

    function test_swipingAwayACategoryCarriesOn() {
        TestApp.reset({})
        const food = TestApp.addCategory({ name: "Food", sortOrder: 0 })
        TestApp.addCategory({ name: "Home", sortOrder: 1 })
        TestApp.addExpense({ amount: 3, category: food.id })
        TestApp.addExpense({ amount: 4, category: food.id })
        const screen = loadSettings()
        TestApp.refuseWrites(true)

        const row = TestApp.find(screen, "categoryRow-Food")
        TestApp.swipe(row, -220)
        tryCompare(row.swipe, "position", -1)
        TestApp.tap(TestApp.find(row, "categoryDeleteAction"))

        tryVerify(() => TestApp.find(screen, "categoryRow-Food") === null)
        compare(TestApp.categories().map(c => c.name), ["Home"])
        compare(TestApp.expenses().filter(e => e.category === undefined).length, 2)
        compare(textOf(screen, "expenseCountValue"), "2")
        verify(TestApp.hasUnsavedChanges())
        compare(TestApp.find(screen, "errorAlert").visible, false)
        compare(TestApp.haptics(), [])

        // The next swipe works on the list as shown, the pending deletion included.
        const home = TestApp.find(screen, "categoryRow-Home")
        TestApp.swipe(home, -220)
        tryCompare(home.swipe, "position", -1)
        TestApp.tap(TestApp.find(home, "categoryDeleteAction"))
        tryVerify(() => TestApp.find(screen, "categoryRow-Home") === null)
        compare(TestApp.categories().length, 0)
        compare(TestApp.expenses().length, 2)
    }

    function test_deletingAllExpensesCarriesOn() {
        TestApp.reset({})
        fillStore()
        const screen = loadSettings()
        TestApp.refuseWrites(true)

        scrollAndTap(TestApp.find(screen, "deleteAllExpensesButton"))
        const dialog = TestApp.find(screen, "resetDialog")
        tryCompare(dialog, "opened", true)
        TestApp.tap(TestApp.find(screen, "resetConfirmButton"))
        tryCompare(dialog, "visible", false)

        compare(textOf(screen, "expenseCountValue"), "0")
        compare(textOf(TestApp.find(screen, "categoryRow-Food"), "categoryCount"), "0")
        compare(TestApp.expenses().length, 0)
        compare(TestApp.categories().length, 3)
        verify(TestApp.hasUnsavedChanges())
        compare(TestApp.find(screen, "errorAlert").visible, false)
        compare(TestApp.haptics(), ["warning"])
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

        scrollAndTap(TestApp.find(screen, "restoreButton"))
        verify(screen.viewModel.isImporting)
        screen.viewModel.handleImport("file://" + path) // the picker hands over the chosen file
        const dialog = TestApp.find(screen, "restoreDialog")
        tryCompare(dialog, "opened", true)
        TestApp.refuseWrites(true)
        TestApp.clearHaptics()
        TestApp.tap(TestApp.find(dialog.contentItem, "restoreConfirmButton"))

        const alert = TestApp.find(screen, "errorAlert")
        tryCompare(alert, "opened", true)
        compare(textOf(alert.contentItem, "alertTitle"), "Error")
        const message = textOf(alert.contentItem, "alertMessage")
        verify(message.startsWith("Could not restore the backup: The changes could not be saved."), message)
        compare(snapshot(), before, "every field of every record as before")
        compare(TestApp.hasUnsavedChanges(), false, "the rollback left nothing pending")
        compare(TestApp.haptics(), [], "no success haptic")

        // The screen shows the old records.
        verify(TestApp.find(screen, "categoryRow-Books") === null)
        compare(textOf(TestApp.find(screen, "categoryRow-Food"), "categoryCount"), "1")
        compare(textOf(screen, "expenseCountValue"), "3")

        TestApp.tap(TestApp.find(alert.contentItem, "alertOKButton"))
        tryCompare(alert, "visible", false)
        verify(screen.viewModel.hasPendingRestore, "the file is kept for another try")
        compare(snapshot(), before)
    }
}
