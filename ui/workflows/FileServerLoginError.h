// What the file-server form says when its login test fails.
#pragma once

#include <string>

class FTPServerDrive;

namespace VMRAppCommon {

// The form's error text for the drive's last failed request. A server certificate that no
// trusted authority signed is refused with the reason, never accepted.
std::string FileServerLoginErrorText(FTPServerDrive& drive);

}  // namespace VMRAppCommon
