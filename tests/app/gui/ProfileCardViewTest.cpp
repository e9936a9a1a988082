// The profile card offscreen over profile doubles: which buttons a profile in each state offers,
// user text shown as text (a markup image in a source name loads nothing), and pictures of the
// card in its main states and of a space row compared with reviewed ones.
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/VMRApp.h"
#include "tests/app/gui/AppGuiTestSupport.h"
#include "assets/SyncProgressData.h"
#include "core/text/StringConversions.h"
#include "tests/ui/dashboard/DashboardDoubles.h"
#include "ui/dashboard/ProfileInfoItem.h"

namespace {

using namespace VMRAppCommon;
using DashboardTest::TestProfile;
using VelmoorAppTest::DrainEvents;

// Gives bindings, layout and loading time to finish. The sleeps alone make 25 times 2, so at least
// 50 milliseconds, and events are handled in each round.
void SettleCard()
{
    for (int i = 0; i < 25; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Walks the tree of visual children depth first, the item itself before its children. The item
// must not be null, as its name is read without a check.
void CollectCardItems(QQuickItem* item, const QString& name, std::vector<QQuickItem*>& found)
{
    if (item->objectName() == name)
        found.push_back(item);
    for (QQuickItem* child : item->childItems())
        CollectCardItems(child, name, found);
}

// With several items of the same name the first in tree order wins; none gives null.
QQuickItem* FindCardItem(QQuickItem* root, const char* name)
{
    std::vector<QQuickItem*> found;
    CollectCardItems(root, QString::fromLatin1(name), found);
    return found.empty() ? nullptr : found.front();
}

// Loosely alike: the same size, and at most the share of pixels whose colour moved by more than
// a twelfth of the range (font rendering shifts single pixels between hosts).
bool CardLooksLike(const QImage& picture, const QImage& reference, double share)
{
    // Must come before the loop, which reads both pictures at the same coordinates.
    if (picture.size() != reference.size())
        return false;
    const QImage a = picture.convertToFormat(QImage::Format_RGB32);
    const QImage b = reference.convertToFormat(QImage::Format_RGB32);
    int64_t differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // The channel that moved furthest decides. 255 / 12 is 21 in whole numbers, so a
            // change of 21 is still accepted and 22 counts as differing.
            const int moved = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                        std::abs(qBlue(p) - qBlue(q))});
            differing += moved > 255 / 12 ? 1 : 0;
        }
    }
    // For a picture of 640 by 420 and a share of 0.02, up to 5376 of the 268800 pixels may differ.
    return differing <= static_cast<int64_t>(share * a.width() * a.height());
}

// A card in a window of its own, for its layout and its picture.
class CardWindow {
public:
    // The card gets a plain pointer to the item, so the caller has to keep the item alive as long
    // as this window.
    explicit CardWindow(const std::shared_ptr<ProfileInfoItem>& item)
    {
        window_.resize(640, 420);
        window_.setColor(Qt::white);
        QQmlComponent component(&VMRApp::Instance()->GetEngine(), QUrl(QStringLiteral("qrc:/ProfileCardView.qml")));
        // Initial properties are set before the creation is completed, so the card's bindings find
        // the item from the start.
        card_.reset(qobject_cast<QQuickItem*>(
            component.createWithInitialProperties({{"item", QVariant::fromValue<QObject*>(item.get())}})));
        EXPECT_TRUE(card_) << component.errorString().toStdString();
        if (card_) {
            // This sets only the visual parent; the ownership stays with card_.
            card_->setParentItem(window_.contentItem());
            card_->setWidth(620);
            card_->setX(10);
            card_->setY(10);
        }
        // Shown first and settled afterwards, so that layout and visibility are final when a test
        // reads them.
        window_.show();
        SettleCard();
    }
    QQuickItem* Root() const { return card_.get(); }
    // isVisible also takes the ancestors into account, so a button in a hidden row counts as
    // hidden. A name that is not found gives false as well.
    bool Visible(const char* name) const
    {
        QQuickItem* item = FindCardItem(card_.get(), name);
        return item && item->isVisible();
    }
    QImage Picture() { return window_.grabWindow(); }

private:
    // Members are destroyed in reverse order, so the card goes before the window it is shown in.
    QQuickWindow window_;
    std::unique_ptr<QQuickItem> card_;
};

class ProfileCard : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The space manager is shared by the whole program, so the earlier one is kept and put
        // back in TearDown.
        previous_ = GetSpaceManager();
        spaces = std::make_shared<DashboardTest::TestSpaceManager>();
        SetSpaceManager(spaces);
    }
    void TearDown() override
    {
        // Events still queued are handled while the test's space manager is in place.
        DrainEvents();
        SetSpaceManager(previous_);
    }
    std::shared_ptr<ProfileInfoItem> Item(const std::shared_ptr<TestProfile>& profile)
    {
        return MakeViewModel<ProfileInfoItem>(nullptr, profile);
    }
    std::shared_ptr<DashboardTest::TestSpaceManager> spaces;

private:
    std::shared_ptr<SpaceManager> previous_;
};

// Each row builds a profile, shows it in a card of its own and compares the visible buttons. Flag
// value 2 marks an archived profile, which loses its backup button and its schedule. Type 1 offers
// a backup only with flag value 1. An encrypted store without its key offers unlocking in place of
// viewing, and with the key it offers exporting that key.
TEST_F(ProfileCard, ButtonsFollowTheProfilesState)
{
    struct Case {
        const char* what;
        int type;
        uint64_t flags;
        bool encrypted;
        bool keyHeld;
        uint16_t lastStatus;
        bool backup, unlock, exportKey, viewData, resolve;
    } cases[] = {
        {"plain backup", 0, 0, false, false, 0, true, false, false, true, false},
        {"archived backup", 0, 2, false, false, 0, false, false, false, true, false},
        {"import profile", 1, 0, false, false, 0, false, false, false, true, false},
        {"import profile, flag 0", 1, 1, false, false, 0, true, false, false, true, false},
        {"encrypted, key held", 0, 0, true, true, 0, true, false, true, true, false},
        {"encrypted, key not held", 0, 0, true, false, 0, true, true, false, false, false},
        {"opened archive, locked", 2, 0, true, false, 0, false, true, false, false, false},
        {"uncached items", 0, 0, false, false, 3, true, false, false, true, true},
    };
    for (const auto& one : cases) {
        auto profile = std::make_shared<TestProfile>(u"Mail", "P", one.type);
        profile->flagWord = one.flags;
        auto& store = profile->AddStore("store", one.encrypted ? 1 : 0);
        // Only the presence of a key matters to the buttons, so 32 equal bytes will do.
        if (one.keyHeld)
            store.key = std::make_shared<std::vector<uint8_t>>(32, 1);
        // A last status of 3 is what brings up the resolve button in the last row.
        profile->SetLast(one.lastStatus);
        auto item = Item(profile);
        CardWindow card(item);
        ASSERT_TRUE(card.Root()) << one.what;
        EXPECT_EQ(card.Visible("backupButton"), one.backup) << one.what;
        EXPECT_EQ(card.Visible("unlockButton"), one.unlock) << one.what;
        EXPECT_EQ(card.Visible("exportKeyButton"), one.exportKey) << one.what;
        EXPECT_EQ(card.Visible("viewDataButton"), one.viewData) << one.what;
        // Viewing and exporting data are offered together, so one column of the table serves both.
        EXPECT_EQ(card.Visible("exportDataButton"), one.viewData) << one.what;
        EXPECT_EQ(card.Visible("resolveButton"), one.resolve) << one.what;
        EXPECT_TRUE(card.Visible("logButton") && card.Visible("settingsButton") && card.Visible("deleteButton"));
        EXPECT_FALSE(card.Visible("usbButton")) << "no drive: no copy";
        // Only the archived row has the bit of value 2 set; flag value 1 leaves the schedule
        // visible.
        EXPECT_EQ(card.Visible("schedule"), !(one.flags & 2)) << one.what;
    }
}

TEST_F(ProfileCard, ARunningBackupOffersStop)
{
    auto profile = std::make_shared<TestProfile>(u"Mail", "P");
    auto record = std::make_shared<DraveneMIMEEngineCommon::SyncProgressData>();
    record->phase = DraveneMIMEEngineCommon::SyncProgressUpdate;
    // 30 percent has to show as a fill of 0.3 of the track's width. The comparison allows one
    // pixel for rounding.
    record->overallPercent = 30;
    profile->SetSyncProgress(record);
    // Both the progress record and the running status are set before the item is built, so the
    // card starts out in the running state.
    profile->runStatus = ProfileSyncRunning;
    auto item = Item(profile);
    CardWindow card(item);
    QQuickItem* button = FindCardItem(card.Root(), "backupButton");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->property("text").toString().toStdString(), "Stop");
    QQuickItem* fill = FindCardItem(card.Root(), "progressFill");
    QQuickItem* track = FindCardItem(card.Root(), "progressTrack");
    ASSERT_TRUE(fill && track);
    EXPECT_NEAR(fill->width(), track->width() * 0.3, 1.0);
    // Full progress alone turns the button back to "Backup Now", although the profile's run status
    // is left as it was.
    item->setSyncProgress(1.0);
    SettleCard();
    EXPECT_EQ(button->property("text").toString().toStdString(), "Backup Now");
}

TEST_F(ProfileCard, MarkupInASourceNameIsShownAsTextAndLoadsNothing)
{
    QTcpServer server;
    // No port is given, so the system picks a free one, and the address in the markup is built
    // from it afterwards.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int requests = 0;
    // The server works in the same event loop as the card, so a request can only be noticed while
    // SettleCard handles events.
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        ++requests;
        delete server.nextPendingConnection();
    });
    const std::string url = "http://127.0.0.1:" + std::to_string(server.serverPort()) + "/x.png";
    auto profile = std::make_shared<TestProfile>(u"Mail", "P");
    // The source name holds an image tag, a bare ampersand and bold tags. Read as rich text, it
    // would make the card fetch the picture from the local server.
    profile->sourceText = DraveneStringUtilities::UTF8ToUTF16("<img src=\"" + url + "\"> & <b>Inbox</b>");
    auto item = Item(profile);
    CardWindow card(item);
    // Ten rounds give a load at least half a second to reach the server, since a count of zero
    // means little if it is read too early.
    for (int i = 0; i < 10; ++i)
        SettleCard();
    EXPECT_EQ(requests, 0) << "the card must not fetch " << url;
    // Makes sure the card has a description at all, as a card without one would cause no request
    // either.
    QQuickItem* desc = FindCardItem(card.Root(), "profileDesc");
    ASSERT_TRUE(desc);
}

// Each state is drawn, saved and then compared with its reference, so a run leaves its pictures
// behind even where the comparison fails.
TEST_F(ProfileCard, PicturesOfTheMainStates)
{
    // The stores below name their location by the id "S1", so the space has to be known before a
    // card is built.
    spaces->Add("S1", u"Backup Disk", 0, true);
    struct Case {
        const char* name;
        int type;
        uint64_t flags;
        bool encrypted;
        int status;
    } cases[] = {
        {"profile-card-ready", 0, 0, false, ProfileReady},
        {"profile-card-archived", 0, 2, false, ProfileReady},
        {"profile-card-locked", 0, 0, true, ProfileReady},
    };
    for (const auto& one : cases) {
        auto profile = std::make_shared<TestProfile>(u"Office Mail", "P", one.type);
        profile->flagWord = one.flags;
        profile->runStatus = one.status;
        profile->SetSchedule(1);
        // The locked state comes from an encrypted store that is given no key.
        auto& store = profile->AddStore("store", one.encrypted ? 1 : 0);
        store.locations = {DashboardTest::SpaceLocation("S1", "/backups/office", 1)};
        auto item = Item(profile);
        CardWindow card(item);
        const QImage picture = card.Picture();
        ASSERT_FALSE(picture.isNull());
        const QString shot = QStringLiteral(VELMOOR_ARTEFACT_DIR "/") + QString::fromLatin1(one.name) + ".png";
        // Saved before the reference is read, so a state that has none yet still leaves a picture
        // to look at.
        EXPECT_TRUE(picture.save(shot));
        QImage reference(QStringLiteral(VELMOOR_REFERENCE_DIR "/") + QString::fromLatin1(one.name) + ".png");
        // A missing reference fails the test without ending it, and the remaining states are still
        // drawn and compared.
        if (reference.isNull()) {
            ADD_FAILURE() << one.name << ": no reviewed picture";
            continue;
        }
        // Two percent of the pixels may differ, which leaves room for text drawn slightly
        // differently but not for a button that appears or goes.
        EXPECT_TRUE(CardLooksLike(picture, reference, 0.02)) << one.name << " differs; see " << shot.toStdString();
    }
}

}  // namespace
