// The splash: the product picture with the start-up message, shown on showSplash and faded out
// on endSplash.
import QtQuick
import QtQuick.Window

Window {
    id: splash
    objectName: "splashWindow"
    width: 500
    height: 300
    flags: Qt.SplashScreen
    color: "transparent"
    modality: Qt.ApplicationModal
    visible: false
    title: vmrApp ? vmrApp.title : ""

    Image {
        x: 0
        y: 0
        source: "qrc:/AppCommon/Resources/ProductSplash.svg"
        width: sourceSize.width / 2
        height: sourceSize.height / 2
    }
    Text {
        x: 228
        y: 170
        color: "gray"
        text: vmrApp ? vmrApp.splashMessage : ""
    }

    NumberAnimation {
        id: fade
        target: splash
        property: "opacity"
        to: 0
        duration: 250
        onStopped: splash.close()
    }

    Connections {
        target: vmrApp
        function onShowSplash() {
            fade.stop()
            splash.opacity = 1
            splash.visible = true
        }
        function onEndSplash() {
            if (splash.visible)
                fade.start()
        }
    }
}
