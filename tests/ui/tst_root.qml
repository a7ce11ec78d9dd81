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
}
