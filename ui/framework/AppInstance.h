// The application object as the framework sees it: a plain QObject whose named properties (its
// "title") are read through Qt's property system. The application object fills the seam when it
// is made and empties it before it goes (its `VMRApp::Instance` answers with it), so readers
// find null before and after.
#pragma once

class QObject;

namespace VMRAppCommon {

QObject* GetAppObject();
void SetAppObject(QObject* application);

}  // namespace VMRAppCommon
