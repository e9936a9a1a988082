#include <gtest/gtest.h>

#include <QString>

#include <string>
#include <thread>
#include <vector>

#include "ui/framework/DVBaseQMLModel.h"
#include "ui/framework/QmlResourceText.h"

namespace {

TEST(QmlResourceText, EqualsTheConvertedTextAndSharesOneKeptTextPerResourceUrl)
{
    struct Case {
        std::string utf8;
        bool shared;
    };
    const std::vector<Case> cases = {
        {"qrc:/Common/Resources/error_64.png", true},
        {"qrc:/Common/Resources/ordner_\xc3\xa4\xe2\x82\xac.png", true},  // non-ASCII kept whole
        {"qrc:/", false},                                            // the scheme alone is no URL
        {"file:///tmp/icon.png", false},
        {"", false},
        {std::string("qrc:/a\0b.png", 12), true},                    // compared by length, not C string
    };
    for (const auto& c : cases) {
        const QString first = QmlResourceText(c.utf8);
        const QString second = QmlResourceText(c.utf8);
        EXPECT_EQ(first, QmlText(c.utf8)) << c.utf8;
        EXPECT_EQ(second, first) << c.utf8;
        if (c.shared)
            EXPECT_EQ(second.constData(), first.constData()) << c.utf8;
    }
    // URLs of one length that share their start, or their last sixteen bytes, stay apart.
    EXPECT_EQ(QmlResourceText("qrc:/x/a.png"), QStringLiteral("qrc:/x/a.png"));
    EXPECT_EQ(QmlResourceText("qrc:/x/b.png"), QStringLiteral("qrc:/x/b.png"));
    EXPECT_EQ(QmlResourceText("qrc:/Common/A/settings_64.png"), QStringLiteral("qrc:/Common/A/settings_64.png"));
    EXPECT_EQ(QmlResourceText("qrc:/Common/B/settings_64.png"), QStringLiteral("qrc:/Common/B/settings_64.png"));

    // A view handed to another thread, and one taken there, share the one kept text and stay
    // whole after that thread ends.
    QString fromWorker;
    std::thread worker([&] { fromWorker = QmlResourceText(cases.front().utf8); });
    worker.join();
    EXPECT_EQ(fromWorker, QmlText(cases.front().utf8));
    EXPECT_EQ(fromWorker.constData(), QmlResourceText(cases.front().utf8).constData());

    // Past the kept hundred or so, URLs are converted each time, with the same result. (Last here:
    // it fills the table for whatever runs after it in this process.)
    std::vector<std::string> urls;
    for (int i = 0; i < 300; ++i)
        urls.push_back("qrc:/Common/Resources/icon_" + std::to_string(i) + ".png");
    for (int round = 0; round < 3; ++round) {
        for (const auto& url : urls)
            ASSERT_EQ(QmlResourceText(url), QString::fromStdString(url));
    }
}

}  // namespace
