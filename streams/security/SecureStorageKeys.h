// Keys of secure storage: the base64 text of service + "|" + account.
#pragma once

#include <string>

namespace DraveneMIMEEngineCommon {

// The service names; the sign-in presenters are registered under the same names.
namespace SecureStorageServices {
inline constexpr char kIMAPLogin[] = "orvane.velmoor.imaplogin";
inline constexpr char kFTPLogin[] = "orvane.velmoor.ftplogin";
inline constexpr char kEWSLogin[] = "orvane.velmoor.ewslogin";
inline constexpr char kGmailAuth[] = "orvane.velmoor.gmailauth";
inline constexpr char kEWSOAuth[] = "orvane.velmoor.ewsoauth";
inline constexpr char kIMAP365OAuth[] = "orvane.velmoor.imap365oauth";
inline constexpr char kYahooAuth[] = "orvane.velmoor.yahooauth";
inline constexpr char kCloudLogin[] = "orvane.velmoor.cloudlogin";
}  // namespace SecureStorageServices

std::string JoinAndEncodeBase64(const std::string& first, const std::string& second);

// The inverse: the text before the first "|" goes to `first`, everything after it to `second`
// (an account may itself hold a "|"). An output without a part keeps what it held.
void DecodeBase64AndSplit(const std::string& text, std::string& first, std::string& second);

}  // namespace DraveneMIMEEngineCommon
