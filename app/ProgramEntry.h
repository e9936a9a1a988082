// The program's entry, apart from the generated main so that tests reach it.
#pragma once

namespace VMRAppCommon {

int VelmoorMain(int argc, char** argv);

}  // namespace VMRAppCommon
