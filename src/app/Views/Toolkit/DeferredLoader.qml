import QtQuick

// A piece of the interface made once, when it is first needed, and then kept. It is named by
// its file, so that what holds it neither makes nor compiles it before then; it can also be
// made ahead, in slices between frames. `needed` turning true, or `make(true)`, makes it at once.
Loader {
    id: loader
    property url file
    // The values its properties start with (its required properties among them).
    property var properties: ({})
    property bool needed: false
    active: false
    asynchronous: true
    onNeededChanged: if (needed) make(true)
    Component.onCompleted: if (needed) make(true)

    // Makes it now, or in slices when `now` is false; returns it (null while it is made in
    // slices). A making in slices still going on is finished at once when it is needed now; one
    // whose file is still being compiled starts again at once instead (finishing that compiling
    // at once would make it without the properties it was given), which leaves nothing half-made.
    function make(now) {
        if (now && asynchronous) {
            if (active && status === Loader.Loading && progress < 1)
                active = false
            asynchronous = false
        }
        if (!active) {
            active = true
            setSource(file, properties)
        }
        return item
    }
}
