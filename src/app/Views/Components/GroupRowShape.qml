import QtQuick

// The background of one row of an inset grouped list (expenses, settings categories): the
// group's rounded corners on the top of its first row and the bottom of its last.
Item {
    id: shape
    property color color
    property bool roundTop: true
    property bool roundBottom: true
    property real radius: 10

    Rectangle { anchors.fill: parent; radius: shape.radius; color: shape.color }
    Rectangle {
        visible: !shape.roundTop
        width: parent.width
        height: Math.min(shape.radius, parent.height / 2)
        color: shape.color
    }
    Rectangle {
        visible: !shape.roundBottom
        anchors.bottom: parent.bottom
        width: parent.width
        height: Math.min(shape.radius, parent.height / 2)
        color: shape.color
    }
}
