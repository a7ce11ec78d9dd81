import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Purslet

// The search panel of the expenses tab: a search field over the expenses of every month that
// match it, newest first, one group per month, with the number of matches and their total.
// Tapping a result (or Enter on it) asks to edit that expense; "Cancel" or Escape closes the
// panel. Down from the field moves to the first result.
FocusScope {
    id: panel
    required property AppEnvironment environment
    property alias viewModel: vm
    signal editRequested(var expenseId, real date)
    signal closeRequested()

    function focusField() { field.forceActiveFocus(Qt.ShortcutFocusReason) }

    SearchViewModel {
        id: vm
        objectName: "searchViewModel"
        environment: panel.environment
    }

    Rectangle { anchors.fill: parent; color: Theme.background }

    RowLayout {
        id: fieldRow
        x: 16
        y: 8
        width: parent.width - 32
        spacing: 12

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 38
            radius: 10
            color: Theme.tertiaryFill
            Icon {
                id: glass
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                name: "magnifyingglass"
                size: 20
                color: Theme.secondaryLabel
            }
            TextField {
                id: field
                objectName: "searchField"
                anchors.left: glass.right
                anchors.leftMargin: 6
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                Accessible.name: L10n.t("Search")
                placeholderText: L10n.t("Search")
                placeholderTextColor: Theme.tertiaryLabel
                font.family: Theme.fontFamily
                font.pixelSize: Theme.bodySize
                color: Theme.label
                selectionColor: Theme.withOpacity(Theme.accent, 0.35)
                selectedTextColor: Theme.label
                padding: 0
                background: Item {}
                focus: true
                text: vm.query
                onTextChanged: vm.query = text
                Keys.onEscapePressed: (event) => { event.accepted = true; panel.closeRequested() }
                Keys.onDownPressed: (event) => {
                    event.accepted = true
                    panel.focusResult(0)
                }
            }
            FocusRing { shown: field.activeFocus; outset: 2; radius: 12 }
        }

        BarButton {
            objectName: "closeSearchButton"
            text: L10n.t("Cancel")
            onClicked: panel.closeRequested()
        }
    }

    CaptionText {
        id: summary
        objectName: "searchSummary"
        anchors.top: fieldRow.bottom
        anchors.topMargin: 10
        x: 32
        width: parent.width - 64
        visible: vm.answered && !vm.noResults
        wrapMode: Text.Wrap
        text: vm.summaryText
    }

    BodyText {
        objectName: "searchEmpty"
        anchors.top: fieldRow.bottom
        anchors.topMargin: 40
        x: 32
        width: parent.width - 64
        visible: vm.noResults
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: Theme.secondaryLabel
        text: L10n.t("No expenses found")
    }

    // A query waits for the store still loading: a short busy indicator, then its results.
    LoadingIndicator {
        objectName: "searchLoading"
        anchors.top: fieldRow.bottom
        anchors.topMargin: 40
        anchors.horizontalCenter: parent.horizontalCenter
        visible: vm.loading && vm.searching
    }

    function focusResult(index) {
        if (results.count === 0)
            return
        const row = Math.max(0, Math.min(results.count - 1, index))
        results.currentIndex = row
        results.positionViewAtIndex(row, ListView.Contain)
        const item = results.itemAtIndex(row)
        if (item)
            item.forceActiveFocus(Qt.TabFocusReason)
    }

    ListView {
        id: results
        Keys.onPressed: (event) => resultsKeys.handle(event)
        KeyScroller { id: resultsKeys; flickable: results }
        objectName: "searchResults"
        anchors.top: summary.visible ? summary.bottom : fieldRow.bottom
        anchors.topMargin: 4
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        visible: vm.answered
        model: vm.results
        currentIndex: -1
        keyNavigationEnabled: false
        highlightFollowsCurrentItem: false
        boundsBehavior: Flickable.DragOverBounds

        section.property: "monthKey"
        section.criteria: ViewSection.FullString
        section.delegate: Item {
            required property string section
            width: ListView.view.width
            implicitHeight: 36
            CaptionText {
                objectName: "searchMonthTitle"
                x: 32
                width: parent.width - 64
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 7
                elide: Text.ElideRight
                text: vm.results.monthTitle(parent.section)
                Accessible.role: Accessible.Heading
            }
        }

        delegate: SearchResultRow {
            onClicked: panel.editRequested(expenseId, date)
            onEscapeRequested: panel.closeRequested()
            onMoveRequested: (index, step) => {
                if (index + step < 0)
                    field.forceActiveFocus(Qt.BacktabFocusReason)
                else
                    panel.focusResult(index + step)
            }
        }

        footer: Item { width: 1; height: 24 }
    }
}
