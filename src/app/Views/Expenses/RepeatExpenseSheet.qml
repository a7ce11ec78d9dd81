import QtQuick
import Purslet

// "Repeat…" on an expense: the rule editor over the month list, filled from the expense, which
// becomes the new rule's first occurrence. Saving or cancelling closes the sheet.
Sheet {
    id: sheet
    objectName: "repeatExpenseSheet"
    required property AppEnvironment environment
    property var expenseId: 0
    function repeat(id) {
        expenseId = id
        open()
    }
    onClosed: content.active = false
    onAboutToShow: content.active = true

    Loader {
        id: content
        anchors.fill: parent
        active: false
        sourceComponent: RecurringView {
            environment: sheet.environment
            repeatExpenseId: sheet.expenseId
            onDismissed: sheet.close()
        }
    }
}
