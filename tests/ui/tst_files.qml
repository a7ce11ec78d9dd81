import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtTest
import Purslet
import PursletTest

// The save dialog: the question before replacing a file, asked once, and Qt Quick's own file
// dialog (the one shown where the platform has none) titled, labelled and answering to Enter in
// the interface language.
TestCase {
    id: testCase
    name: "Files"
    width: 390
    height: 844
    visible: true
    when: windowShown

    Component {
        id: saverComponent
        SaveFileDialog {
            anchors.fill: parent
            title: L10n.t("Save As")
            suggestedName: "expenses-2026-12-30.csv"
            nameFilters: [L10n.t("CSV files (*.csv)")]
            property var chosenLocations: []
            property int cancels: 0
            onChosen: (location) => chosenLocations.push(location.toString())
            onCancelled: cancels += 1
        }
    }

    function makeSaver(language) {
        TestApp.reset({ language: language })
        const saver = createTemporaryObject(saverComponent, testCase, { folder: "file://" + TestApp.temporaryPath() })
        verify(saver !== null)
        return saver
    }

    function findButton(item, text) {
        if (!item)
            return null
        if (item.clicked !== undefined && item.pressed !== undefined && item.text === text && item.visible)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findButton(item.children[i], text)
            if (found)
                return found
        }
        return null
    }

    function test_aNewNameIsChosenAtOnce() {
        const saver = makeSaver("en")
        const target = "file://" + TestApp.temporaryPath() + "/new.csv"
        saver.chooseLocation = (suggested) => target
        saver.open()
        compare(saver.chosenLocations, [target])
        compare(saver.replaceQuestion.opened, false)
    }

    function test_anExistingFileIsReplacedOnlyAfterAsking_data() {
        return [
            { tag: "replace", language: "en", answer: "replaceConfirmButton", chosen: 1,
              title: "“expenses-2026-12-30.csv” already exists. Replace it?", action: "Replace" },
            { tag: "cancel", language: "en", answer: "confirmCancelButton", chosen: 0,
              title: "“expenses-2026-12-30.csv” already exists. Replace it?", action: "Replace" },
            { tag: "ru", language: "ru", answer: "confirmCancelButton", chosen: 0,
              title: "«expenses-2026-12-30.csv» уже существует. Заменить?", action: "Заменить" }
        ]
    }

    function test_anExistingFileIsReplacedOnlyAfterAsking(data) {
        const saver = makeSaver(data.language)
        const existing = TestApp.writeFile("expenses-2026-12-30.csv", "kept")
        saver.chooseLocation = (suggested) => {
            verify(suggested.endsWith("/expenses-2026-12-30.csv"), suggested)
            return suggested
        }
        saver.open()
        compare(saver.chosenLocations.length, 0, "nothing is written before the answer")
        const question = saver.replaceQuestion
        tryCompare(question, "opened", true)
        compare(TestApp.find(question.contentItem, "confirmationTitle").text, data.title)
        compare(TestApp.find(question.contentItem, "replaceConfirmButton").text, data.action)
        TestApp.tap(TestApp.find(question.contentItem, data.answer))
        tryCompare(question, "visible", false)
        compare(saver.chosenLocations.length, data.chosen)
        compare(saver.cancels, 1 - data.chosen)
        compare(TestApp.readFile(existing), "kept")
    }

    function test_quickDialogIsTitledLabelledAndSavesOnEnter_data() {
        return [
            { tag: "en", language: "en", title: "Save As", save: "Save", cancel: "Cancel", name: "File Name" },
            { tag: "ru", language: "ru", title: "Сохранить как", save: "Сохранить", cancel: "Отмена", name: "Имя файла" }
        ]
    }

    function test_quickDialogIsTitledLabelledAndSavesOnEnter(data) {
        const saver = makeSaver(data.language)
        verify(saver.dialog.options & FileDialog.DontConfirmOverwrite, "the dialog does not ask itself")
        saver.open()
        let field = null
        tryVerify(() => (field = TestApp.find(testCase, "fileNameTextField")) !== null && field.visible)
        const title = TestApp.find(testCase, "dialogTitleBarLabel")
        verify(title !== null)
        compare(title.text, data.title)
        verify(findButton(testCase.Overlay.overlay, data.save) !== null, "a save button")
        verify(findButton(testCase.Overlay.overlay, data.cancel) !== null, "a cancel button")
        tryVerify(() => Array.from(field.parent.children).filter(c => c.text === data.name).length === 1, 5000, "the label of the name field")
        tryVerify(() => field.activeFocus)
        compare(String(field.palette.text), String(Theme.label), "the theme's colours")
        compare(String(field.palette.base), String(Theme.background))
        compare(field.text, "expenses-2026-12-30.csv")
        keyClick(Qt.Key_End)
        for (let i = 0; i < 4; ++i)
            keyClick(Qt.Key_Backspace)
        keyClick(Qt.Key_Enter)
        tryCompare(saver.chosenLocations, "length", 1)
        tryCompare(field, "visible", false)
        verify(saver.chosenLocations[0].endsWith("/expenses-2026-12-30"), saver.chosenLocations[0])
    }
}
