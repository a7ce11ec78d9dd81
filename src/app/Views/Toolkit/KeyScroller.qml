import QtQuick
import Purslet

// The keyboard side of a scrolling screen. Up/Down scroll a line, Page Up/Page Down a page and
// Home/End to the top and the bottom, whenever the focused control inside does not use the key
// itself (the flickable passes its Keys here: `Keys.onPressed: (event) => scroller.handle(event)`).
// A control that takes the focus inside the flickable is scrolled into view, clear of
// `topInset` (a header drawn over the top of the list).
QtObject {
    id: scroller
    property Flickable flickable
    property real lineStep: 48
    property real topInset: 0
    property real margin: 8

    readonly property real maximumY: flickable ? Math.max(flickable.originY,
        flickable.originY + flickable.contentHeight + flickable.bottomMargin - flickable.height) : 0
    readonly property real minimumY: flickable ? flickable.originY - flickable.topMargin : 0

    function scrollTo(y) {
        if (!flickable)
            return
        flickable.cancelFlick()
        flickable.contentY = Math.max(minimumY, Math.min(maximumY, y))
    }

    // Answers a key press the focused control left alone; true when it was a scroll key.
    function handle(event) {
        if (!flickable || !flickable.visible || (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier)))
            return false
        const page = Math.max(lineStep, flickable.height - lineStep)
        switch (event.key) {
        case Qt.Key_Up: scrollTo(flickable.contentY - lineStep); break
        case Qt.Key_Down: scrollTo(flickable.contentY + lineStep); break
        case Qt.Key_PageUp: scrollTo(flickable.contentY - page); break
        case Qt.Key_PageDown: scrollTo(flickable.contentY + page); break
        case Qt.Key_Home: scrollTo(minimumY); break
        case Qt.Key_End: scrollTo(maximumY); break
        default: return false
        }
        event.accepted = true
        return true
    }

    // Scrolls so that `item` (inside the flickable's content) is wholly in view.
    function reveal(item) {
        if (!flickable || !item || !flickable.contentItem)
            return
        let inside = false
        for (let p = item.parent; p; p = p.parent) {
            if (p === flickable.contentItem) {
                inside = true
                break
            }
        }
        if (!inside)
            return
        const box = item.mapToItem(flickable.contentItem, 0, 0, item.width, item.height)
        const top = flickable.contentY + topInset + margin
        const bottom = flickable.contentY + flickable.height - margin
        if (box.height + margin * 2 > flickable.height - topInset || box.y < top)
            scrollTo(box.y - topInset - margin)
        else if (box.y + box.height > bottom)
            scrollTo(box.y + box.height - flickable.height + margin)
    }

    readonly property Connections focusWatcher: Connections {
        target: scroller.flickable ? scroller.flickable.Window.window : null
        function onActiveFocusItemChanged() {
            const window = scroller.flickable ? scroller.flickable.Window.window : null
            if (window && window.activeFocusItem)
                scroller.reveal(window.activeFocusItem)
        }
    }
}
