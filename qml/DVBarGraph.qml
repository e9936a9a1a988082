// A bar chart of labelled counts: an axis of eleven rows whose top is a round multiple of the
// largest count, one slot per value with its bar centred, and the count shown while a bar is
// hovered.
import QtQuick
import VMRCommon 1.0

Item {
    id: graph
    // [{label: string, value: number}, ...]
    property var values: []
    property int margin: 10
    property int overscan: 10
    property int axisWidth: 40
    property int labelHeight: 20

    readonly property real maxValue: largest(values)
    readonly property real scaleStep: scaleFor(maxValue)
    readonly property real plotLeft: margin + axisWidth + overscan
    readonly property real plotTop: margin
    readonly property real plotWidth: Math.max(0, width - plotLeft - margin - overscan)
    readonly property real plotHeight: Math.max(0, height - margin - labelHeight - plotTop)
    readonly property real rowHeight: plotHeight / 11
    readonly property real slotWidth: values.length > 0 ? plotWidth / values.length : plotWidth

    function largest(list) {
        var top = 0
        for (var i = 0; i < list.length; ++i)
            top = Math.max(top, list[i].value)
        return top
    }
    // The axis reaches 10 × step: the smallest step of 1, 5, 10, 25, 50, 100, 250 … (two halvings
    // at most) whose five-fold still covers the largest value.
    function scaleFor(top) {
        var step = 1
        if (top > 10) {
            while (10 * step < top)
                step *= 10
            if (5 * step > top)
                step = Math.floor(step / 2)
            if (step >= 50 && 5 * step > top)
                step = Math.floor(step / 2)
        }
        return step
    }
    function barHeight(value) {
        return 1 + (plotHeight - rowHeight) * value / (10 * scaleStep)
    }

    // Row r's grid line lies along its bottom edge; the bottom row's line is the zero line.
    Repeater {
        model: 11
        Item {
            readonly property real lineY: graph.plotTop + (index + 1) * graph.rowHeight
            Rectangle {
                x: graph.plotLeft - graph.overscan
                y: parent.lineY
                width: graph.plotWidth + 2 * graph.overscan
                height: 1
                color: VMRColorTheme.barGraphGrid
            }
            Text {
                objectName: "axisLabel_" + index
                visible: index < 10
                x: graph.margin
                width: graph.axisWidth
                y: parent.lineY - height / 2
                horizontalAlignment: Text.AlignRight
                text: (10 - index) * graph.scaleStep
                font.pixelSize: VMRUIDefaults.smallFontSize
                color: VMRColorTheme.dashLightText
            }
        }
    }

    Repeater {
        model: graph.values.length + 1
        Rectangle {
            x: graph.plotLeft + index * graph.slotWidth
            y: graph.plotTop
            width: 1
            height: graph.plotHeight + 1
            color: VMRColorTheme.barGraphGrid
            visible: graph.values.length > 0
        }
    }

    Repeater {
        objectName: "bars"
        model: graph.values
        Item {
            id: slot
            readonly property var point: modelData
            x: graph.plotLeft + index * graph.slotWidth
            y: graph.plotTop
            width: graph.slotWidth
            height: graph.plotHeight + graph.labelHeight

            Rectangle {
                id: bar
                objectName: "bar_" + index
                width: Math.max(40, 0.3 * slot.width)
                height: graph.barHeight(slot.point.value)
                anchors.horizontalCenter: parent.horizontalCenter
                y: graph.plotHeight + 1 - height
                color: VMRColorTheme.barGraphLine
                MouseArea {
                    id: hover
                    anchors.fill: parent
                    hoverEnabled: true
                }
            }
            Rectangle {
                objectName: "hoverBox_" + index
                visible: hover.containsMouse
                z: 1
                anchors.horizontalCenter: bar.horizontalCenter
                anchors.bottom: bar.top
                anchors.bottomMargin: 4
                width: hoverText.implicitWidth + 12
                height: hoverText.implicitHeight + 6
                radius: 4
                color: VMRColorTheme.dashContentBackground
                border.color: VMRColorTheme.shadowBorder
                Text {
                    id: hoverText
                    objectName: "hoverText_" + index
                    anchors.centerIn: parent
                    text: slot.point.value + " Items"
                    font.pixelSize: VMRUIDefaults.smallFontSize
                    color: VMRColorTheme.dashText
                }
            }
            Text {
                objectName: "slotLabel_" + index
                anchors.horizontalCenter: parent.horizontalCenter
                y: graph.plotHeight + 4
                text: slot.point.label
                font.capitalization: Font.Capitalize
                font.pixelSize: VMRUIDefaults.smallFontSize
                color: VMRColorTheme.dashText
            }
        }
    }
}
