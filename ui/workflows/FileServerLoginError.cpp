/*
 * Builds the login error text from the state the drive keeps about its last failure, so call it
 * before sending the drive another request.
 */
#include "ui/workflows/FileServerLoginError.h"

#include "cloud/ftp/FTPLoginErrorText.h"
#include "cloud/ftp/FTPServerDrive.h"

namespace VMRAppCommon {

std::string FileServerLoginErrorText(FTPServerDrive& drive)
{
    return DraveneMIMEEngineCommon::FTPLoginErrorText(drive.GetConnectionKind(),
                                                      drive.LastFailureIsUntrustedCertificate(),
                                                      drive.GetLastErrorText());
}

}  // namespace VMRAppCommon
