#include "core/sqlite/OAuthClientSettings.h"

#include <mutex>

#include "core/sqlite/AppPreferences.h"

namespace DraveneCommon {

namespace {

std::mutex& SettingsMutex()
{
    static std::mutex mutex;
    return mutex;
}

OAuthClientSettings& SharedSettings()
{
    static OAuthClientSettings settings;
    return settings;
}

void ReadPair(AppPreferences& preferences, const char* application, OAuthClientValues& values)
{
    const std::string prefix = std::string("com.orvane.oauth.") + application;
    preferences.GetString(prefix + ".clientid", values.clientId);
    preferences.GetString(prefix + ".clientsecret", values.clientSecret);
}

}  // namespace

int ReadOAuthClientSettings(AppPreferences& preferences, OAuthClientSettings& settings)
{
    if (!preferences.IsBound())
        return 2;
    ReadPair(preferences, "google", settings.google);
    ReadPair(preferences, "microsoft", settings.microsoft);
    ReadPair(preferences, "dropbox", settings.dropbox);
    ReadPair(preferences, "pcloud", settings.pcloud);
    return 0;
}

int LoadOAuthClientSettings(AppPreferences& preferences)
{
    OAuthClientSettings settings;
    const int result = ReadOAuthClientSettings(preferences, settings);
    if (result == 0)
        SetOAuthClientSettings(settings);
    return result;
}

OAuthClientSettings GetOAuthClientSettings()
{
    std::lock_guard<std::mutex> lock(SettingsMutex());
    return SharedSettings();
}

void SetOAuthClientSettings(const OAuthClientSettings& settings)
{
    std::lock_guard<std::mutex> lock(SettingsMutex());
    SharedSettings() = settings;
}

}  // namespace DraveneCommon
