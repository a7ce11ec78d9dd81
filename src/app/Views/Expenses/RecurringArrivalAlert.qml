import QtQuick
import Purslet

// Recurring expenses that were due could not be saved (at start-up or as a day began: nothing
// was added), or their Undo could not be: this alert says why.
AppAlert {
    id: alert
    required property AppEnvironment environment
    objectName: "recurringArrivalAlert"
    title: environment.recurringErrorTitle
    message: environment.recurringError
    visible: environment.recurringError.length > 0
    onDismissed: environment.dismissRecurringError()
}
