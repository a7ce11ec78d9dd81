import QtQuick
import Purslet

// The keyboard focus outline of a control, in the theme's focus colour: shown while `target` has
// focus that came from the keyboard (a tap gives none). A control inside a scrolling list is
// scrolled into view when it gets the ring.
Rectangle {
    id: ring
    property Item target: parent
    // Points the outline stands outside the target; negative draws it inside (rows of a
    // clipped group).
    property real outset: 3
    property bool shown: target !== null && target.enabled
                                  && (target.visualFocus !== undefined ? target.visualFocus : target.activeFocus)

    anchors.fill: target
    anchors.margins: -outset
    radius: target && target.background && target.background.radius !== undefined
            ? target.background.radius + Math.max(0, outset) : 8
    color: "transparent"
    border.width: 2
    border.color: Theme.focusRing
    visible: shown
    z: 1000
    Accessible.ignored: true

    onShownChanged: if (shown) Qt.callLater(ring.bringIntoView)

    function bringIntoView() {
        if (!target)
            return
        let flickable = target.parent
        while (flickable && !(flickable.contentY !== undefined && flickable.contentItem !== undefined))
            flickable = flickable.parent
        if (!flickable || !flickable.interactive && flickable.contentHeight <= flickable.height)
            return
        const top = target.mapToItem(flickable.contentItem, 0, 0).y - 8
        const bottom = top + target.height + 16
        const origin = flickable.originY !== undefined ? flickable.originY : 0
        const maxY = Math.max(origin, origin + flickable.contentHeight - flickable.height)
        if (top < flickable.contentY)
            flickable.contentY = Math.max(origin, top)
        else if (bottom > flickable.contentY + flickable.height)
            flickable.contentY = Math.min(maxY, bottom - flickable.height)
    }
}
