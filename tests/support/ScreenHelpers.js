.pragma library

// What the screen tests share: finding an item among another's descendants, scrolling it into
// view before a tap as a user scrolls, and reading a text by identifier. `app` is the harness
// (TestApp); `verify` is the test case's, so a missing item fails the test where it is used.

// The item of that identifier among the item's own descendants (visible or not), or null.
function descendant(item, identifier) {
    for (let i = 0; i < item.children.length; ++i) {
        const child = item.children[i]
        if (child.objectName === identifier)
            return child
        const found = descendant(child, identifier)
        if (found)
            return found
    }
    return null
}

// Scrolls the nearest enclosing list or form so that the item is on screen.
function reveal(app, item) {
    let flickable = item.parent
    while (flickable && flickable.contentY === undefined)
        flickable = flickable.parent
    if (flickable) {
        app.settle(flickable)
        const position = item.mapToItem(flickable.contentItem, 0, 0)
        flickable.contentY = Math.max(0, Math.min(position.y - 80, flickable.contentHeight - flickable.height))
        app.settle(flickable)
    }
    return item
}

function scrollAndTap(app, verify, item) {
    verify(item !== null && item !== undefined, "the item to tap")
    app.tap(reveal(app, item))
}

function textOf(app, verify, item, identifier) {
    const found = app.find(item, identifier)
    verify(found !== null, identifier)
    return found.text
}
