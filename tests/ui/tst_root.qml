import QtQuick
import QtTest
import Purslet
import PursletTest

// The root screen: tabs, their persistence and haptics, the start-up alert and task, and the
// rebuild after a language change.
TestCase {
    id: testCase
    name: "RootView"
    width: 390
    height: 844
    visible: true
    when: windowShown

    function loadRoot(options) {
        TestApp.reset(options || {})
        const content = TestApp.loadRoot(testCase)
        verify(content !== null)
        tryVerify(() => content.rootView !== null)
        return content
    }

    function test_tabsAndTheirPersistence() {
        let content = loadRoot({})
        compare(content.rootView.viewModel.selectedTab, 0)
        compare(TestApp.haptics(), [], "no haptic at launch")

        TestApp.tap(TestApp.find(content, "tab-settings"))
        compare(content.rootView.viewModel.selectedTab, 2)
        TestApp.tap(TestApp.find(content, "tab-analysis"))
        compare(content.rootView.viewModel.selectedTab, 1)
        TestApp.tap(TestApp.find(content, "tab-analysis"))
        compare(TestApp.haptics(), ["selection", "selection"], "one haptic per change")
        compare(TestApp.setting("selectedTab"), 1)
    }

    // A tab chosen just before the screen tree is rebuilt (a new language) is the new tree's.
    function test_aTabChosenJustBeforeARebuildIsKept() {
        const content = loadRoot({})
        TestApp.tap(TestApp.find(content, "tab-settings"))
        const before = content.rootView
        content.rebuild()
        tryVerify(() => content.rootView !== null && content.rootView !== before)
        compare(content.rootView.viewModel.selectedTab, 2)
    }

    function test_selectedTabRestoredAtLaunch_data() {
        return [
            { tag: "normal launch keeps the tab", arguments: [], expected: 2 },
            { tag: "-ui-testing selects the first tab", arguments: ["-ui-testing"], expected: 0 },
            { tag: "a longer argument is not -ui-testing", arguments: ["-ui-testing2"], expected: 2 }
        ]
    }

    function test_selectedTabRestoredAtLaunch(data) {
        const content = loadRoot({ arguments: data.arguments, settings: { selectedTab: 2 } })
        compare(content.rootView.viewModel.selectedTab, data.expected)
        compare(TestApp.haptics(), [], "the launch plays no haptic")
    }

    function test_hapticsOffPlaysNothing() {
        const content = loadRoot({ settings: { hapticsEnabled: false } })
        TestApp.tap(TestApp.find(content, "tab-settings"))
        compare(content.rootView.viewModel.selectedTab, 2)
        compare(TestApp.haptics(), [])
    }

    function test_startupAlert_data() {
        const day = 86400
        const now = 1742036400 // 2025-03-15 12:00 Berlin
        return [
            { tag: "store error wins", storeError: "disk I/O error", installedAt: now - 6 * day,
              title: "Could not open the database",
              message: "The app is running with temporary data. Expenses will not be saved.\n\ndisk I/O error" },
            { tag: "empty store error has no blank line", storeError: "", title: "Could not open the database",
              message: "The app is running with temporary data. Expenses will not be saved." },
            { tag: "2 days left warns", installedAt: now - 5 * day, title: "Time to rebuild",
              message: "This build's signature expires in 2 days. Rebuild from Xcode to keep the app running." },
            { tag: "expired shows 0", installedAt: now - 8 * day, title: "Time to rebuild",
              message: "This build's signature expires in 0 days. Rebuild from Xcode to keep the app running." },
            { tag: "3 days left is quiet", installedAt: now - 4 * day, title: "" },
            { tag: "no install date is quiet", title: "" }
        ]
    }

    function test_startupAlert(data) {
        const options = { now: 1742036400 }
        if (data.storeError !== undefined) options.storeError = data.storeError
        if (data.installedAt !== undefined) options.installedAt = data.installedAt
        const content = loadRoot(options)
        const model = content.rootView.viewModel
        compare(model.alertShown, data.title.length > 0)
        if (data.title.length === 0)
            return
        compare(model.alertTitle, data.title)
        compare(model.alertMessage, data.message)
        const alert = TestApp.find(content, "startupAlert")
        tryCompare(alert, "opened", true)
        compare(TestApp.find(content, "alertTitle").text, data.title)
        TestApp.tap(TestApp.find(content, "alertOKButton"))
        tryCompare(alert, "visible", false)
        compare(model.alertShown, false)
    }

    function test_startupTaskSeedsAndMigrates() {
        TestApp.reset({})
        TestApp.addCategory({ name: "Еда", emoji: "🍔", colorHex: "#F97316", sortOrder: 0 })
        TestApp.addExpense({ amount: 10.5, legacy: true })
        const content = TestApp.loadRoot(testCase)
        tryVerify(() => content.rootView !== null)
        const categories = TestApp.categories()
        compare(categories.length, 1, "a store with categories is not seeded")
        compare(categories[0].name, "Food")
        compare(categories[0].localizationKey, "Food")
        compare(TestApp.expenses()[0].amountCents, 1050)
    }

    function test_emptyStoreIsSeeded() {
        const content = loadRoot({})
        const names = TestApp.categories().map(c => c.name)
        compare(names, ["Food", "Transport", "Home", "Health", "Entertainment", "Shopping", "Phone", "Other"])
    }

    function test_languageChangeRebuildsAndRerunsStartup() {
        const content = loadRoot({ storeError: "broken", settings: { selectedTab: 1 } })
        const firstRoot = content.rootView
        verify(firstRoot.viewModel.alertShown)
        firstRoot.viewModel.dismissAlert()
        compare(TestApp.find(content, "tab-expenses").text, "Expenses")

        TestApp.environment.language.select("ru")
        tryVerify(() => content.rootView !== null && content.rootView !== firstRoot)
        compare(TestApp.find(content, "tab-expenses").text, "Расходы")
        verify(content.rootView.viewModel.alertShown, "the alert shows again after the rebuild")
        compare(content.rootView.viewModel.selectedTab, 1, "the tab survives the rebuild")
        compare(TestApp.setting("appLanguage"), "ru")
    }

    // A store holding an expense dated in the year 10000 can never be backed up: the window says
    // so once, naming the expense, and neither a later backup nor the next start tells it again.
    function test_backupsBlockedByTheDataAreToldOnce() {
        const yearTenThousand = 253402300800 + 10 * 86400
        let content = loadRoot({ storedExpenses: [{ amount: 7, date: yearTenThousand, note: "far away" }] })
        let model = content.rootView.viewModel
        compare(model.alertShown, false, "nothing is known before the first backup")
        TestApp.advanceTime(10000) // the start-up check falls due
        tryCompare(model, "alertShown", true)
        const alert = TestApp.find(content, "startupAlert")
        tryCompare(alert, "opened", true)
        compare(TestApp.find(content, "alertTitle").text, "Automatic backups cannot be made")
        const message = TestApp.find(content, "alertMessage").text
        verify(message.indexOf("an expense dated in the year 10000") >= 0, message)
        verify(message.indexOf("“far away”") >= 0, message)
        TestApp.tap(TestApp.find(content, "alertOKButton"))
        tryCompare(alert, "visible", false)
        compare(model.alertShown, false)

        // Another change, another failed backup: nothing more is said.
        const failures = () => TestApp.setting("automaticBackupLastError")
        verify(failures() !== undefined)
        TestApp.addExpense({ amount: 2 })
        TestApp.removeSetting("automaticBackupLastError")
        TestApp.advanceTime(10000)
        tryVerify(() => failures() !== undefined)
        compare(model.alertShown, false)

        // The next start fails the same way and says nothing either.
        content = loadRoot({ sameFiles: true })
        model = content.rootView.viewModel
        tryVerify(() => TestApp.storeLoaded())
        compare(TestApp.expenses().length, 2, "the store the first start left")
        TestApp.removeSetting("automaticBackupLastError") // so this start's own failure is seen
        TestApp.advanceTime(10000)
        tryVerify(() => failures() !== undefined)
        compare(model.alertShown, false)

        // Without that expense a backup is written, and a block found after it is told again.
        TestApp.removeExpense(TestApp.expenses().find(e => e.note === "far away").id)
        TestApp.advanceTime(10000)
        tryVerify(() => failures() === undefined && TestApp.setting("automaticBackupLastAt") !== undefined)
        TestApp.addExpense({ amount: 3, date: yearTenThousand, note: "again" })
        TestApp.advanceTime(25 * 3600 * 1000) // the next backup falls due a day later
        tryCompare(model, "alertShown", true)
        const again = TestApp.find(content, "alertMessage").text
        verify(again.indexOf("“again”") >= 0, again)
    }

    // With no stored month, a month end passing while the app is open moves nothing: the title,
    // the list, the totals and the analysis keep describing the month the screens were built
    // with, on the tab that is open and on the one built after midnight, until the user changes
    // the month or the screen tree is rebuilt.
    function test_monthEndWhileOpen_data() {
        return [
            { tag: "expenses tab open", tab: 0, other: "tab-analysis" },
            { tag: "analysis tab open", tab: 1, other: "tab-expenses" }
        ]
    }

    function test_monthEndWhileOpen(data) {
        const content = loadRoot({ now: TestApp.localDate(2025, 3, 31, 23, 59, 30), settings: { selectedTab: data.tab } })
        TestApp.addExpense({ amount: 5, date: TestApp.localDate(2025, 3, 31, 20, 0, 0) })
        TestApp.addExpense({ amount: 40, date: TestApp.localDate(2025, 4, 1, 0, 0, 10) })
        const expenses = () => TestApp.find(content, "expensesViewModel")
        const analysis = () => TestApp.find(content, "analysisViewModel")
        const shown = data.tab === 0 ? expenses : analysis
        tryCompare(TestApp.find(content, "monthTitle"), "text", "March 2025")

        TestApp.advanceTime(60 * 1000) // past midnight; the day titles refresh
        TestApp.addExpense({ amount: 1, date: TestApp.now() }) // a store change after midnight
        compare(TestApp.find(content, "monthTitle").text, "March 2025")
        compare(shown().month, TestApp.localDate(2025, 3, 1))
        compare(shown().totalCents, 500)
        compare(TestApp.setting("selectedMonth"), undefined, "nothing was stored")

        // The other tab, built after midnight, shows the same month.
        TestApp.tap(TestApp.find(content, data.other))
        tryCompare(TestApp.find(content, "monthTitle"), "text", "March 2025")
        compare(expenses().month, TestApp.localDate(2025, 3, 1))
        compare(expenses().totalCents, 500)
        compare(expenses().itemCount, 1)
        compare(analysis().month, TestApp.localDate(2025, 3, 1))
        compare(analysis().totalCents, 500)

        // A rebuild (a new language) decides the month afresh.
        TestApp.environment.language.select("ru")
        tryVerify(() => TestApp.find(content, "monthTitle") !== null
                  && TestApp.find(content, "monthTitle").text.startsWith("апрель 2025"))
        const open = data.tab === 0 ? analysis : expenses // the tab chosen last
        tryVerify(() => open() !== null && open().totalCents === 4100)
    }

    // A restored 10,000-character category name and a 1 MB note: every screen draws them from
    // their first 200 characters, and the store keeps them whole.
    function test_hugeStoredTextsAreDrawnFromTheirStart() {
        const content = loadRoot({})
        const name = "N".repeat(10000)
        const note = "first\nsecond " + "z".repeat(1 << 20)
        const huge = TestApp.addCategory({ name: name, emoji: "E".repeat(5000), sortOrder: -1 }) // before the seeded ones
        TestApp.addExpense({ amount: 3, note: note, category: huge.id })

        tryVerify(() => TestApp.find(content, "expenseName") !== null)
        compare(TestApp.find(content, "expenseName").text, "N".repeat(200))
        const shownNote = TestApp.find(content, "expenseNote").text
        compare(shownNote.length, 200)
        verify(shownNote.startsWith("first second zzz"), "one line")

        TestApp.tap(TestApp.find(content, "addExpenseButton"))
        const sheet = TestApp.find(content, "addExpenseSheet")
        tryCompare(sheet, "opened", true)
        compare(TestApp.find(sheet.contentItem, "chipName").text, "N".repeat(200))
        TestApp.tap(TestApp.find(sheet.contentItem, "cancelButton"))
        tryCompare(sheet, "visible", false)

        TestApp.tap(TestApp.find(content, "tab-analysis"))
        tryVerify(() => TestApp.find(content, "analysisSliceName") !== null)
        compare(TestApp.find(content, "analysisSliceName").text, "N".repeat(200))
        compare(TestApp.find(content, "analysisSliceEmoji").text, "E".repeat(200))

        TestApp.tap(TestApp.find(content, "tab-settings"))
        tryVerify(() => TestApp.find(content, "categoryName") !== null)
        compare(TestApp.find(content, "categoryName").text, "N".repeat(200))

        compare(TestApp.categories()[0].name.length, 10000)
        compare(TestApp.expenses()[0].note.length, note.length)
    }
}
