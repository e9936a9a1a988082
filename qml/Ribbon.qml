// The strip at the top of a workflow view: one centred row of items on a rounded band.
import QtQuick
import VMRCommon 1.0

Rectangle {
    id: ribbon
    default property alias content: row.data
    radius: 4
    color: VMRColorTheme.ribbon
    anchors.leftMargin: 15
    anchors.rightMargin: 15
    implicitHeight: row.height + 12

    Row {
        id: row
        anchors.centerIn: parent
        width: ribbon.width - 20
        spacing: 10
    }
}
