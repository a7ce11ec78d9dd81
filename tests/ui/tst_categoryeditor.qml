import QtQuick
import QtTest
import Purslet
import PursletTest
import "../support/ScreenHelpers.js" as Screen

// The category form driven as a user drives it: typing the name, tapping emoji and colour
// cells, the custom-emoji field, saving, cancelling and deleting, in new and edit mode.
TestCase {
    id: testCase
    name: "CategoryEditorView"
    width: 390
    height: 844
    visible: true
    when: windowShown

    SignalSpy {
        id: dismissedSpy
        signalName: "dismissed"
    }

    function openEditor(categoryId) {
        const view = TestApp.loadScreen("CategoryEditorView", testCase, { categoryId: categoryId || 0 })
        verify(view !== null)
        dismissedSpy.clear()
        dismissedSpy.target = view
        TestApp.settle(view) // the layouts place the cells
        return view
    }

    function highlightedEmoji(view) {
        return view.viewModel.suggestedEmojis.filter(e => Screen.descendant(view, e).isSelected)
    }

    function checkedColors(view) {
        return view.viewModel.paletteColors.filter(c => Screen.descendant(Screen.descendant(view, c), "swatchCheckmark").visible)
    }

    function test_newModeStartsEmpty() {
        TestApp.reset({})
        const view = openEditor(0)
        compare(TestApp.find(view, "navigationTitle").text, "New category")
        const field = TestApp.find(view, "categoryNameField")
        compare(field.text, "")
        compare(field.placeholderText, "e.g. Food")
        compare(TestApp.find(view, "customEmojiField").text, "🍔")
        compare(TestApp.find(view, "customEmojiField").placeholderText, "🍔")
        compare(TestApp.find(view, "categoryPreviewEmoji").text, "🍔")
        compare(highlightedEmoji(view), ["🍔"])
        compare(checkedColors(view), ["#0D9488"])
        compare(TestApp.find(view, "saveButton").enabled, false)
        compare(Screen.descendant(view, "deleteCategoryButton").visible, false)
        // The grids offer a cell for each of the 26 suggestions and a swatch for each of the 10 colours.
        const shown = texts => texts.filter(t => { const cell = Screen.descendant(view, t); return cell !== null && cell.visible })
        compare(shown(view.viewModel.suggestedEmojis).length, 26)
        compare(shown(view.viewModel.paletteColors).length, 10)
    }

    function test_typingAndSaving_data() {
        return [
            { tag: "three spaces keep Save disabled", typed: "   ", enabled: false, stored: null },
            { tag: "spaces around Travel are trimmed", typed: "  Travel  ", enabled: true, stored: "Travel" },
            { tag: "any script and length is kept", typed: " Ёжик в тумане — 霧の中のハリネズミ ", enabled: true,
              stored: "Ёжик в тумане — 霧の中のハリネズミ" }
        ]
    }

    function test_typingAndSaving(data) {
        TestApp.reset({})
        TestApp.addCategory({ name: "First", sortOrder: 0 })
        const view = openEditor(0)
        TestApp.typeText(TestApp.find(view, "categoryNameField"), data.typed)
        compare(TestApp.find(view, "saveButton").enabled, data.enabled)
        TestApp.tap(TestApp.find(view, "saveButton"))
        const names = TestApp.categories().map(c => c.name)
        if (data.stored === null) {
            compare(names, ["First"])
            compare(dismissedSpy.count, 0)
            compare(TestApp.haptics(), [])
            return
        }
        compare(names, ["First", data.stored])
        compare(TestApp.categories()[1].sortOrder, 1)
        compare(TestApp.categories()[1].emoji, "🍔")
        compare(TestApp.categories()[1].colorHex, "#0D9488")
        compare(dismissedSpy.count, 1)
        compare(TestApp.haptics(), ["success"])
    }

    function test_cellsChooseEmojiAndColour() {
        TestApp.reset({})
        const view = openEditor(0)
        Screen.scrollAndTap(TestApp, verify, Screen.descendant(view, "✈️"))
        compare(highlightedEmoji(view), ["✈️"])
        compare(TestApp.find(view, "customEmojiField").text, "✈️")
        compare(TestApp.find(view, "categoryPreviewEmoji").text, "✈️")
        Screen.scrollAndTap(TestApp, verify, Screen.descendant(view, "#8B5CF6"))
        compare(checkedColors(view), ["#8B5CF6"])
        compare(TestApp.haptics(), ["selection", "selection"])

        // Typing a text of one's own highlights no cell unless it is a suggestion.
        const custom = TestApp.find(view, "customEmojiField")
        Screen.scrollAndTap(TestApp, verify, custom)
        TestApp.clearText(custom)
        TestApp.typeText(custom, "ab")
        compare(highlightedEmoji(view), [])
        compare(view.viewModel.emoji, "ab")

        TestApp.typeText(TestApp.find(view, "categoryNameField"), "Trips")
        TestApp.tap(TestApp.find(view, "saveButton"))
        const saved = TestApp.categories()[0]
        compare(saved.emoji, "ab")
        compare(saved.colorHex, "#8B5CF6")
    }

    function test_clearedEmojiStoresTheBox() {
        TestApp.reset({})
        const view = openEditor(0)
        const custom = TestApp.find(view, "customEmojiField")
        Screen.scrollAndTap(TestApp, verify, custom)
        TestApp.clearText(custom)
        compare(view.viewModel.emoji, "")
        TestApp.typeText(TestApp.find(view, "categoryNameField"), "Misc")
        TestApp.tap(TestApp.find(view, "saveButton"))
        compare(TestApp.categories()[0].emoji, "📦")
    }

    function test_editingASeededCategoryInRussian() {
        TestApp.reset({ language: "ru" })
        const food = TestApp.addCategory({ name: "Food", emoji: "🍔", colorHex: "#F97316", sortOrder: 0,
                                           localizationKey: "Food" })
        let view = openEditor(food.id)
        compare(TestApp.find(view, "navigationTitle").text, "Категория")
        compare(TestApp.find(view, "categoryNameField").text, "Еда")
        compare(checkedColors(view), ["#F97316"])
        Screen.scrollAndTap(TestApp, verify, Screen.descendant(view, "🍕"))
        TestApp.tap(TestApp.find(view, "saveButton"))
        let stored = TestApp.categories()[0]
        compare(stored.localizationKey, "Food", "an untouched name keeps following the language")
        compare(stored.name, "Food")
        compare(stored.emoji, "🍕")
        compare(stored.createdAt, food.createdAt)
        compare(stored.sortOrder, 0)

        // Renaming clears the key: the new name shows in every language.
        view = openEditor(food.id)
        const field = TestApp.find(view, "categoryNameField")
        TestApp.clearText(field)
        TestApp.typeText(field, "Продукты")
        TestApp.tap(TestApp.find(view, "saveButton"))
        stored = TestApp.categories()[0]
        compare(stored.localizationKey, undefined)
        compare(stored.name, "Продукты")
        TestApp.setSetting("appLanguage", "en")
        compare(TestApp.categories()[0].displayName, "Продукты")
    }

    function test_otherAndALowerCaseColour() {
        TestApp.reset({})
        const other = TestApp.addCategory({ name: "Other", emoji: "📦", colorHex: "#64748B", sortOrder: 7,
                                            localizationKey: "Other" })
        let view = openEditor(other.id)
        compare(highlightedEmoji(view), [])
        compare(checkedColors(view), ["#64748B"])
        compare(view.viewModel.paletteColors.indexOf("#64748B"), 9)

        const restored = TestApp.addCategory({ name: "Fun", emoji: "🎮", colorHex: "#f97316", sortOrder: 8 })
        view = openEditor(restored.id)
        compare(checkedColors(view), [], "the swatches compare the text exactly")
        TestApp.tap(TestApp.find(view, "saveButton"))
        compare(TestApp.categories()[1].colorHex, "#f97316")
    }

    function test_cancelLeavesTheRecord() {
        TestApp.reset({})
        const food = TestApp.addCategory({ name: "Food", emoji: "🍔", colorHex: "#F97316", sortOrder: 0 })
        const view = openEditor(food.id)
        const field = TestApp.find(view, "categoryNameField")
        TestApp.clearText(field)
        TestApp.typeText(field, "Changed")
        Screen.scrollAndTap(TestApp, verify, Screen.descendant(view, "#3B82F6"))
        TestApp.clearHaptics()
        TestApp.tap(TestApp.find(view, "cancelButton"))
        compare(dismissedSpy.count, 1)
        compare(TestApp.haptics(), ["lightImpact"])
        const stored = TestApp.categories()[0]
        compare(stored.name, "Food")
        compare(stored.colorHex, "#F97316")
        compare(TestApp.hasUnsavedChanges(), false)
    }

    function test_deleteKeepsTheExpenses() {
        TestApp.reset({})
        const food = TestApp.addCategory({ name: "Food", sortOrder: 0 })
        TestApp.addExpense({ amount: 7.5, category: food.id })
        const view = openEditor(food.id)
        const button = Screen.descendant(view, "deleteCategoryButton")
        verify(button.visible)
        compare(button.title, "Delete category")
        Screen.scrollAndTap(TestApp, verify, button)
        compare(dismissedSpy.count, 1)
        compare(TestApp.haptics(), ["warning"])
        compare(TestApp.categories().length, 0)
        compare(TestApp.expenses().length, 1)
        compare(TestApp.expenses()[0].category, undefined)
    }
}
