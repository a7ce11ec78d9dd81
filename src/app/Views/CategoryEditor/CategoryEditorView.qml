import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Purslet

// The category form, shown in a sheet: a new category (categoryId 0) or an existing one. It
// stores through the store itself and reports `dismissed` when it is done; the presenter
// closes the sheet.
Item {
    id: view
    required property AppEnvironment environment
    property real categoryId: 0
    property alias viewModel: editor
    signal dismissed()
    // Emoji draw in colour from this font; other characters fall back to the text fonts.
    readonly property string emojiFontFamily: "Noto Color Emoji"
    // The palette's colours by name (string-table keys), as assistive technology reads them.
    readonly property var swatchNames: ({
        "#0D9488": "Teal", "#F97316": "Orange", "#3B82F6": "Blue", "#8B5CF6": "Violet", "#EF4444": "Red",
        "#EC4899": "Pink", "#10B981": "Green", "#06B6D4": "Cyan", "#EAB308": "Yellow", "#64748B": "Grey"
    })

    CategoryEditorViewModel {
        id: editor
        objectName: "categoryEditorViewModel"
        environment: view.environment
        categoryId: view.categoryId
        onFinished: view.dismissed()
    }

    NavigationBar {
        id: navigationBar
        inline: true
        title: editor.title
        backgroundColor: "transparent"
        anchors.top: parent.top
        leading: BarButton {
            objectName: "cancelButton"
            text: L10n.t("Cancel")
            onClicked: editor.cancel()
        }
        trailing: BarButton {
            objectName: "saveButton"
            text: L10n.t("Save")
            prominent: true
            enabled: editor.canSave
            onClicked: editor.save()
        }
    }

    Flickable {
        id: form
        Keys.onPressed: (event) => formKeys.handle(event)
        KeyScroller { id: formKeys; flickable: form }
        anchors.top: navigationBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: sections.implicitHeight + 40
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: sections
            x: 16
            y: 8
            width: form.width - 32
            spacing: 28

            GroupedSection {
                header: L10n.t("Name")
                Item {
                    width: parent ? parent.width : implicitWidth
                    implicitHeight: 48 + 20
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 16
                        anchors.rightMargin: 16
                        spacing: 12
                        Rectangle {
                            objectName: "categoryPreview"
                            Layout.preferredWidth: 48
                            Layout.preferredHeight: 48
                            radius: 14
                            color: Theme.withOpacity(Theme.color(editor.colorHex), 0.18)
                            EmojiText {
                                objectName: "categoryPreviewEmoji"
                                anchors.centerIn: parent
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                elide: Text.ElideRight
                                text: editor.emoji
                                font.pixelSize: 28
                                Accessible.ignored: true
                            }
                        }
                        TextField {
                            objectName: "categoryNameField"
                            Layout.fillWidth: true
                            text: editor.name
                            onTextEdited: editor.name = text
                            placeholderText: L10n.t("e.g. Food")
                            placeholderTextColor: Theme.tertiaryLabel
                            color: Theme.label
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.bodySize
                            leftPadding: 0
                            rightPadding: 0
                            background: Item {}
                            Accessible.name: L10n.t("Name")
                            FocusRing { outset: 2 }
                        }
                    }
                }
            }

            GroupedSection {
                header: L10n.t("Icon")
                separators: true
                Item {
                    width: parent ? parent.width : implicitWidth
                    implicitHeight: emojiGrid.implicitHeight + 2 * 4 + 24
                    GridLayout {
                        id: emojiGrid
                        x: 16
                        y: 16
                        width: parent.width - 32
                        columns: 6
                        columnSpacing: 8
                        rowSpacing: 8
                        Repeater {
                            model: editor.suggestedEmojis
                            TapButton {
                                id: cell
                                required property int index
                                required property string modelData
                                readonly property bool isSelected: editor.selectedEmojiIndex === index
                                objectName: modelData
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                implicitHeight: 42
                                text: modelData
                                arrowGroup: emojiGrid
                                arrowColumns: emojiGrid.columns
                                rovingTab: true
                                tabStop: isSelected || (editor.selectedEmojiIndex < 0 && index === 0)
                                Accessible.checkable: true
                                Accessible.checked: isSelected
                                Accessible.selected: isSelected
                                onClicked: editor.chooseEmoji(modelData)
                                background: Rectangle {
                                    radius: 10
                                    color: cell.isSelected ? Theme.withOpacity(Theme.color(editor.colorHex), 0.20)
                                                           : Theme.fill
                                    opacity: cell.pressed ? 0.7 : 1
                                }
                                contentItem: EmojiText {
                                    text: cell.modelData
                                    horizontalAlignment: Text.AlignHCenter
                                    verticalAlignment: Text.AlignVCenter
                                    font.pixelSize: 23
                                    Accessible.ignored: true
                                }
                            }
                        }
                    }
                }
                Item {
                    width: parent ? parent.width : implicitWidth
                    implicitHeight: 44
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 16
                        anchors.rightMargin: 16
                        spacing: 12
                        BodyText {
                            Layout.fillWidth: true
                            text: L10n.t("Custom emoji")
                            wrapMode: Text.Wrap
                        }
                        TextField {
                            objectName: "customEmojiField"
                            Layout.preferredWidth: 90
                            text: editor.emoji
                            onTextEdited: editor.emoji = text
                            placeholderText: "🍔"
                            placeholderTextColor: Theme.tertiaryLabel
                            horizontalAlignment: TextInput.AlignRight
                            color: Theme.label
                            font.family: view.emojiFontFamily
                            font.pixelSize: Theme.bodySize
                            leftPadding: 0
                            rightPadding: 0
                            background: Item {}
                            Accessible.name: L10n.t("Custom emoji")
                            FocusRing { outset: 2 }
                        }
                    }
                }
            }

            GroupedSection {
                header: L10n.t("Color")
                Item {
                    width: parent ? parent.width : implicitWidth
                    implicitHeight: colorGrid.implicitHeight + 2 * 4 + 24
                    GridLayout {
                        id: colorGrid
                        x: 16
                        y: 16
                        width: parent.width - 32
                        columns: 5
                        columnSpacing: 10
                        rowSpacing: 10
                        Repeater {
                            model: editor.paletteColors
                            TapButton {
                                id: swatch
                                required property int index
                                required property string modelData
                                readonly property bool isSelected: editor.selectedColorIndex === index
                                objectName: modelData
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                implicitHeight: 34
                                text: modelData
                                // Read by its colour's name, not its code.
                                Accessible.name: L10n.t(view.swatchNames[modelData] || modelData)
                                arrowGroup: colorGrid
                                arrowColumns: colorGrid.columns
                                rovingTab: true
                                tabStop: isSelected || (editor.selectedColorIndex < 0 && index === 0)
                                Accessible.checkable: true
                                Accessible.checked: isSelected
                                Accessible.selected: isSelected
                                onClicked: editor.chooseColor(modelData)
                                background: Item {}
                                contentItem: Item {
                                    Rectangle {
                                        anchors.centerIn: parent
                                        width: 34
                                        height: 34
                                        radius: 17
                                        color: Theme.color(swatch.modelData)
                                        opacity: swatch.pressed ? 0.7 : 1
                                    }
                                    Icon {
                                        objectName: "swatchCheckmark"
                                        anchors.centerIn: parent
                                        visible: swatch.isSelected
                                        name: "checkmark"
                                        size: Theme.captionSize + 2
                                        font.weight: Font.Bold
                                        color: "white"
                                    }
                                }
                            }
                        }
                    }
                }
            }

            GroupedSection {
                header: L10n.t("Monthly Budget")
                ColumnLayout {
                    width: parent ? parent.width : implicitWidth
                    spacing: 4
                    TextField {
                        objectName: "categoryBudgetField"
                        Layout.fillWidth: true
                        Layout.margins: 8
                        leftPadding: 8
                        text: editor.budgetText
                        onTextEdited: editor.budgetText = text
                        onAccepted: editor.save()
                        placeholderText: L10n.t("None")
                        placeholderTextColor: Theme.tertiaryLabel
                        inputMethodHints: Qt.ImhFormattedNumbersOnly
                        color: Theme.label
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.bodySize
                        background: Item {}
                        Accessible.name: L10n.t("Monthly Budget")
                        Accessible.description: editor.budgetProblem
                        FocusRing { outset: 2 }
                    }
                    BodyText {
                        objectName: "categoryBudgetProblem"
                        visible: text.length > 0
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        Layout.bottomMargin: 8
                        text: editor.budgetProblem
                        color: Theme.destructive
                        wrapMode: Text.Wrap
                        Accessible.role: Accessible.AlertMessage
                        Accessible.name: text
                    }
                }
            }

            GroupedSection {
                visible: editor.isEditing
                ListRow {
                    objectName: "deleteCategoryButton"
                    symbol: "trash"
                    symbolColor: Theme.destructive
                    title: L10n.t("Delete category")
                    titleColor: Theme.destructive
                    onClicked: editor.deleteCategory()
                }
            }
        }
    }

    AppAlert {
        objectName: "categoryErrorAlert"
        title: L10n.t("Error")
        message: editor.errorMessage
        visible: editor.errorShown
        onDismissed: editor.errorShown = false
    }
}
