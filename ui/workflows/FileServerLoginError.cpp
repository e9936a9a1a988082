#include "ui/workflows/FileServerLoginError.h"

#include "cloud/ftp/FTPServerDrive.h"

namespace VMRAppCommon {

std::string FileServerLoginErrorText(FTPServerDrive& drive)
{
    const std::string error = drive.GetLastErrorText();
    const std::string reason = error.empty() ? std::string() : error + ".\n";
    // A server of the user's own often has a certificate of its own making: saying which
    // certificates are accepted tells the user what to change, where "check your settings" does not.
    if (drive.LastFailureIsUntrustedCertificate())
        return "Unable to connect, " + reason +
               "Only a server certificate signed by a public certificate authority is accepted with SSL/TLS.";
    return error.empty() ? std::string("Unable to connect, please check your settings and try again.")
                         : "Unable to connect, " + reason + "Please check your settings and try again.";
}

}  // namespace VMRAppCommon
