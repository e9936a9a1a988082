// Top-level windows opened from a preview (an attached message, a message's MIME source).
#pragma once

#include <memory>
#include <string>

class DVBaseWindowModel;

namespace VMRAppCommon {

// A window model as the program owns them (deleted safely on its own thread).
std::shared_ptr<DVBaseWindowModel> MakePreviewWindowModel();

// Has the application load "qrc:/DVBaseWindow.qml" with the model as its "windowModel". The model
// (and everything parented to it) stays alive until the window is hidden; false when there is no
// application to load it.
bool ShowWindowModel(const std::string& qmlUrl, std::shared_ptr<DVBaseWindowModel> windowModel);

}  // namespace VMRAppCommon
