#include "cloud/ftp/FTPLoginErrorText.h"

#include "streams/fs/FTPDrive.h"

namespace DraveneMIMEEngineCommon {

std::string FTPLoginErrorText(int32_t connectionKind, bool untrustedCertificate, const std::string& error)
{
    const std::string reason = error.empty() ? std::string() : error + ".\n";
    // A server of the user's own often has a certificate of its own making: saying which
    // certificates are accepted tells the user what to change, where "check your settings" does not.
    if (untrustedCertificate) {
        // "Plain Text" takes the TLS a server offers: one whose certificate fails is left before
        // the login, which the user should know did not go out in the clear either.
        if (connectionKind == FTPPlainOrTLS)
            return "Unable to connect, " + reason +
                   "The server offers TLS, but its certificate could not be verified: the connection was refused "
                   "and the password was not sent.\nOnly a server certificate signed by a public certificate "
                   "authority is accepted.";
        return "Unable to connect, " + reason +
               "Only a server certificate signed by a public certificate authority is accepted with SSL/TLS.";
    }
    return error.empty() ? std::string("Unable to connect, please check your settings and try again.")
                         : "Unable to connect, " + reason + "Please check your settings and try again.";
}

std::string FTPRequestFailureText(bool reached, bool refusedLogin, const std::string& reason)
{
    const std::string said = reason.empty() ? std::string() : " (" + reason + ")";
    // Each says what the user can change: the password, the server, or the folder's rights.
    if (refusedLogin)
        return "The server refused the login" + said +
               ": please check the user name and password of the storage space.";
    if (!reached)
        return "The server could not be reached" + said + ". Please check that it is running and try again.";
    return "The server refused the request" + said +
           ": please check that the folder exists on the server and that the account may write to it.";
}

}  // namespace DraveneMIMEEngineCommon
