/*
 * Stores OAuth client ids and secrets as preferences, loads them into the settings shared by the
 * whole process, and checks what comes back.
 */
#include <gtest/gtest.h>

#include "core/sqlite/AppPreferences.h"
#include "core/sqlite/OAuthClientSettings.h"
#include "tests/core/sqlite/SQLiteTestDB.h"

using namespace DraveneCommon;

TEST(OAuthClientSettings, ReadFromPreferencesAtStartUp)
{
    VelmoorTest::SQLiteTestDB db;
    AppPreferences preferences;
    OAuthClientSettings settings;
    // The preferences are not bound to a table yet, so the read fails with 2.
    EXPECT_EQ(ReadOAuthClientSettings(preferences, settings), 2);

    ASSERT_EQ(preferences.Open(db.Get(), ""), 0);
    ASSERT_EQ(preferences.SetString("com.orvane.oauth.google.clientid", "g-id"), 0);
    ASSERT_EQ(preferences.SetString("com.orvane.oauth.google.clientsecret", "g-secret"), 0);
    // Microsoft gets no secret and pcloud no id. Such gaps do not fail the load: it answers 0 and
    // the absent fields are empty strings.
    ASSERT_EQ(preferences.SetString("com.orvane.oauth.microsoft.clientid", "m-id"), 0);
    ASSERT_EQ(preferences.SetString("com.orvane.oauth.dropbox.clientid", "d-key"), 0);
    ASSERT_EQ(preferences.SetString("com.orvane.oauth.dropbox.clientsecret", "d-secret"), 0);
    ASSERT_EQ(preferences.SetString("com.orvane.oauth.pcloud.clientsecret", "p-secret"), 0);

    ASSERT_EQ(LoadOAuthClientSettings(preferences), 0);
    // Kept as a copy, so resetting the shared settings below does not alter it.
    const OAuthClientSettings loaded = GetOAuthClientSettings();
    EXPECT_EQ(loaded.google.clientId, "g-id");
    EXPECT_EQ(loaded.google.clientSecret, "g-secret");
    EXPECT_EQ(loaded.microsoft.clientId, "m-id");
    EXPECT_EQ(loaded.microsoft.clientSecret, "");
    EXPECT_EQ(loaded.dropbox.clientId, "d-key");
    EXPECT_EQ(loaded.dropbox.clientSecret, "d-secret");
    EXPECT_EQ(loaded.pcloud.clientId, "");
    EXPECT_EQ(loaded.pcloud.clientSecret, "p-secret");

    // Clears the shared settings, so tests that run later in the same process do not see these
    // values.
    SetOAuthClientSettings({});
    EXPECT_EQ(GetOAuthClientSettings().google.clientId, "");
}
