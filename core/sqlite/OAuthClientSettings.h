// The OAuth client ids and secrets of the Google, Microsoft, Dropbox and pCloud applications.
// They are settings of the installation, never compiled in: start-up reads them from the
// application's preference table (the ".preferences" file) into the process-wide copy, and the
// store and cloud-drive factories read that copy. The values are never logged.
//
// Keys, one pair per application:
//   "com.orvane.oauth.google.clientid"     "com.orvane.oauth.google.clientsecret"
//   "com.orvane.oauth.microsoft.clientid"  "com.orvane.oauth.microsoft.clientsecret"
//   "com.orvane.oauth.dropbox.clientid"    "com.orvane.oauth.dropbox.clientsecret"  (id = app key)
//   "com.orvane.oauth.pcloud.clientid"     "com.orvane.oauth.pcloud.clientsecret"
#pragma once

#include <string>

namespace DraveneCommon {

class AppPreferences;

struct OAuthClientValues {
    std::string clientId;
    std::string clientSecret;
};

struct OAuthClientSettings {
    OAuthClientValues google;
    OAuthClientValues microsoft;
    OAuthClientValues dropbox;
    OAuthClientValues pcloud;
};

// Reads every key that is present; a missing key leaves that value empty. Returns 0, or 2 when
// the table is not bound.
int ReadOAuthClientSettings(AppPreferences& preferences, OAuthClientSettings& settings);

// Start-up: ReadOAuthClientSettings from the application's preferences into the process-wide
// copy. Returns the read's code.
int LoadOAuthClientSettings(AppPreferences& preferences);

// The process-wide copy (empty values until loaded).
OAuthClientSettings GetOAuthClientSettings();
void SetOAuthClientSettings(const OAuthClientSettings& settings);

}  // namespace DraveneCommon
