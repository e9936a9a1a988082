/*
 * Checks that the icon functions return URLs of images that are in the resources and can be
 * decoded, and that values outside their ranges give an empty URL. The functions are swept a
 * little past both ends of their ranges, a few exact answers are pinned, and the views held in the
 * resources are searched for image URLs.
 */
#include "ui/framework/IconPaths.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QRegularExpression>

#include <set>

namespace {

// "qrc:/x" names the resource ":/x".
bool ResourceExists(const std::string& url)
{
    if (url.rfind("qrc:/", 0) != 0)
        return false;
    // Dropping the four characters of "qrc:" keeps the slash, so "qrc:/Common/a.png" becomes
    // ":/Common/a.png".
    const QString path = QString::fromStdString(":" + url.substr(4));
    // A file that is there but cannot be decoded gives a null image and counts as missing.
    return QFile::exists(path) && !QImage(path).isNull();
}

struct FakeAgent {
    int state;
    bool online;
    // Mutable, because IsOnline is const and still has to count its calls.
    mutable int onlineQuestions = 0;
    int GetState() const { return state; }
    bool IsOnline() const
    {
        ++onlineQuestions;
        return online;
    }
};

TEST(IconPaths, EveryFunctionOverItsDomain)
{
    std::set<std::string> seen;
    auto check = [&seen](const std::string& url, const std::string& where) {
        if (url.empty())
            return;
        seen.insert(url);
        EXPECT_TRUE(ResourceExists(url)) << where << ": " << url;
    };
    // States 0 to 6 have an icon; -2, -1, 7 and 8 must give an empty URL, which check passes over.
    for (int state = -2; state <= 8; ++state) {
        for (bool online : {false, true}) {
            auto agent = std::make_shared<FakeAgent>(FakeAgent {state, online});
            const std::string url = GetAgentStatusIconPath(agent);
            check(url, "agent state " + std::to_string(state));
            EXPECT_EQ(url.empty(), state < 0 || state > 6) << state;
            // Only state 2 depends on the connection, so only there may the agent be asked, and
            // just once.
            EXPECT_EQ(agent->onlineQuestions, state == 2 ? 1 : 0) << state;
        }
    }
    for (unsigned level = 0; level <= 7; ++level) {
        check(GetStatusLevelIconPath(level), "status level " + std::to_string(level));
        EXPECT_EQ(GetStatusLevelIconPath(level).empty(), level > 5);
    }
    for (unsigned provider = 0; provider <= 7; ++provider) {
        check(GetStorageProviderIconPath(provider), "provider " + std::to_string(provider));
        EXPECT_EQ(GetStorageProviderIconPath(provider).empty(), provider > 5);
    }
    // Source types have no empty answer: numbers without an icon of their own still get a
    // fallback.
    for (int type = -3; type <= 47; ++type) {
        const std::string url = GetSourceTypeIconPath(type);
        EXPECT_FALSE(url.empty()) << type;
        check(url, "source type " + std::to_string(type));
    }
    // Guards against functions that answer nearly everything with the same few pictures.
    EXPECT_GE(seen.size(), 25u);
}

TEST(IconPaths, TheListedCases)
{
    const std::string eml = "qrc:/Common/Resources/eml_file_64.png";
    EXPECT_EQ(GetSourceTypeIconPath(45), eml);
    EXPECT_EQ(GetSourceTypeIconPath(-1), eml);
    EXPECT_EQ(GetSourceTypeIconPath(11), eml);
    EXPECT_EQ(GetSourceTypeIconPath(19), "qrc:/Common/Resources/other_email_64.png");
    EXPECT_EQ(GetSourceTypeIconPath(25), "qrc:/ThirdParty/Resources/GmailLogo.svg");
    EXPECT_EQ(GetStatusLevelIconPath(3), GetStatusLevelIconPath(5));
    EXPECT_EQ(GetStorageProviderIconPath(2), "qrc:/ThirdParty/Resources/google_drive.svg");
    // This overload takes the state and the online question separately, so no agent object is
    // needed.
    EXPECT_EQ(GetAgentStatusIconPath(2, [] { return false; }), "qrc:/Common/Resources/online_error_64.png");
    EXPECT_EQ(GetAgentStatusIconPath(7, [] { return true; }), "");
}

TEST(IconPaths, EveryImageUrlInTheViewsExists)
{
    const QRegularExpression imageUrl(QStringLiteral("qrc:/[^\"'\\s]+\\.(png|svg|jpg)"));
    int found = 0;
    // Without the Subdirectories flag only views at the top of the resources are read.
    QDirIterator views(QStringLiteral(":/"), {QStringLiteral("*.qml")}, QDir::Files);
    while (views.hasNext()) {
        const QString view = views.next();
        QFile file(view);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = imageUrl.globalMatch(text); match.hasNext();) {
            const std::string url = match.next().captured(0).toStdString();
            ++found;
            EXPECT_TRUE(ResourceExists(url)) << view.toStdString() << ": " << url;
        }
    }
    // A search that matched nothing would pass the loop without checking anything, hence the
    // minimum.
    EXPECT_GE(found, 10);
}

}  // namespace
