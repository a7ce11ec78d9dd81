import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Purslet

// The question an edit or a deletion of a recurring expense asks first: "This one", "This and
// following" or "All", and "Cancel". An action sheet from the bottom like the confirmation
// dialog; it opens with the focus on "This one" (the narrowest change), the arrows and Tab move
// among the answers, Escape or a tap outside cancels.
Popup {
    id: question
    property ExpensesViewModel viewModel
    // A deletion was answered (after the question closed): the focus then goes to the undo
    // banner, so a second press of Delete cannot delete another expense.
    signal deletionAnswered()
    property bool answeredDeletion: false
    function answer(scope) {
        answeredDeletion = viewModel.scopeQuestionDeletes
        viewModel.answerScope(scope)
    }

    parent: Overlay.overlay
    modal: true
    dim: true
    visible: viewModel ? viewModel.scopeQuestionShown : false
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    focus: true
    readonly property real parentWidth: parent ? parent.width : Theme.phoneWidth
    width: parentWidth > Theme.phoneWidth ? Theme.dialogWidth - 16 : parentWidth - 16
    x: Math.round((parentWidth - width) / 2)
    y: parent ? parent.height - height - 12 : 0
    padding: 0
    background: Item {}
    // Closed other than by an answer (Escape, a tap outside): nothing changes.
    onClosed: {
        if (viewModel && viewModel.scopeQuestionShown)
            viewModel.cancelScope()
        if (answeredDeletion) {
            answeredDeletion = false
            // After the focus went back to where the question was asked from.
            Qt.callLater(question.deletionAnswered)
        }
    }
    onOpened: thisOneButton.forceActiveFocus(Qt.TabFocusReason)

    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.35) }

    FocusReturn { popup: question }

    component Answer: TapButton {
        id: answer
        property bool destructive: false
        property bool last: false
        Layout.fillWidth: true
        implicitHeight: 52
        focusRing.outset: -2
        contentItem: BodyText {
            text: answer.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
            font.pixelSize: Theme.title3Size
            color: answer.destructive ? Theme.destructive : Theme.accent
            Accessible.ignored: true
        }
        background: Rectangle { color: answer.pressed ? Theme.fill : "transparent"; radius: answer.last ? 14 : 0 }
    }

    contentItem: ColumnLayout {
        Accessible.role: Accessible.Dialog
        Accessible.name: question.viewModel ? question.viewModel.scopeQuestionTitle : ""
        Accessible.description: question.viewModel ? question.viewModel.scopeQuestionMessage : ""
        spacing: 8
        Rectangle {
            Layout.fillWidth: true
            radius: 14
            color: Qt.rgba(Theme.material.r, Theme.material.g, Theme.material.b, 1)
            implicitHeight: answers.implicitHeight
            ColumnLayout {
                id: answers
                width: parent.width
                spacing: 0
                CaptionText {
                    objectName: "scopeQuestionTitle"
                    Layout.fillWidth: true
                    Layout.topMargin: 14
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    text: question.viewModel ? question.viewModel.scopeQuestionTitle : ""
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font.weight: Font.DemiBold
                    Accessible.role: Accessible.Heading
                }
                CaptionText {
                    objectName: "scopeQuestionMessage"
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.bottomMargin: 14
                    text: question.viewModel ? question.viewModel.scopeQuestionMessage : ""
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                }
                Rectangle { Layout.fillWidth: true; height: 1; color: Theme.separator }
                Answer {
                    id: thisOneButton
                    objectName: "scopeThisOneButton"
                    arrowGroup: answers
                    text: L10n.t("This one")
                    destructive: question.viewModel ? question.viewModel.scopeQuestionDeletes : false
                    onClicked: question.answer(ExpensesViewModel.ThisOne)
                }
                Rectangle { Layout.fillWidth: true; height: 1; color: Theme.separator }
                Answer {
                    objectName: "scopeFollowingButton"
                    arrowGroup: answers
                    text: L10n.t("This and following")
                    destructive: question.viewModel ? question.viewModel.scopeQuestionDeletes : false
                    onClicked: question.answer(ExpensesViewModel.ThisAndFollowing)
                }
                Rectangle { Layout.fillWidth: true; height: 1; color: Theme.separator }
                Answer {
                    objectName: "scopeAllButton"
                    arrowGroup: answers
                    text: L10n.t("All")
                    last: true
                    destructive: question.viewModel ? question.viewModel.scopeQuestionDeletes : false
                    onClicked: question.answer(ExpensesViewModel.All)
                }
            }
        }
        TapButton {
            id: cancelButton
            objectName: "scopeCancelButton"
            Layout.fillWidth: true
            implicitHeight: 56
            text: L10n.t("Cancel")
            onClicked: question.viewModel.cancelScope()
            contentItem: BodyText {
                text: cancelButton.text
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: Theme.title3Size
                font.weight: Font.DemiBold
                color: Theme.accent
                Accessible.ignored: true
            }
            background: Rectangle { radius: 14; color: parent.pressed ? Theme.fill : Qt.rgba(Theme.material.r, Theme.material.g, Theme.material.b, 1) }
        }
    }
}
