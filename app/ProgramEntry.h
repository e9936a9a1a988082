// The program's entry, apart from the generated main so that tests reach it.
#pragma once

#include <memory>

class QApplication;

namespace VMRAppCommon {

int VelmoorMain(int argc, char** argv);

// The two halves of VelmoorMain around the application object, for test programs that drive the
// real program: the argument clean-up and the application (null when one exists), then the
// start-up thread, the windows (loaded while that thread starts) and the event loop.
std::shared_ptr<QApplication> PrepareProgram(int& argc, char** argv);
int RunProgram(const std::shared_ptr<QApplication>& application, int argc, char** argv);

}  // namespace VMRAppCommon
