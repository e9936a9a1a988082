// The root of every view: keeps its view model alive for as long as the view exists.
import QtQuick

FocusScope {
    id: baseView
    property var viewModel: null

    Component.onCompleted: {
        if (viewModel && viewModel.retainFor)
            viewModel.retainFor(baseView)
    }
}
