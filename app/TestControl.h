// A control socket for the real-program tests: a test asks the running program which windows it
// showed, for a picture of one, to press a button or a tray-menu action. Built only into the test
// build (VELMOOR_TEST_CONTROL); there it listens only when VELMOOR_TEST_CONTROL_SOCKET names the
// socket's path. In the product the call does nothing.
//
// One request per connection, one line: "windows" (the shown ones: title, kind, own title,
// geometry), "shown" (every window in the order first shown: title, kind), "grab <title>\t<file.png>",
// "click <title>\t<object name>", "tray <menu text>", "task prompt" or "task slow" (starts a test
// task, app/TestControlTasks.h, and answers its id), "tasks" (id, class id, run state, flags),
// "profiles" (uid, name, run status, app/TestControlProfiles.h). A window's title is its
// workflow's when it has one. The answer is the text up to the close; it starts with "OK" or
// "ERROR".
#pragma once

namespace VMRAppCommon {

// On the GUI thread, once the application object exists.
void StartTestControl();

}  // namespace VMRAppCommon
