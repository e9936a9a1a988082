// A message the server cannot give is no lost server: whether it answers NO, says BYE and hangs
// up, or hangs up without a word, each time it is asked for that message (also alone, on a new
// connection), the walk passes over it with the server's own words as the reason and hands over
// the messages after it; a server that fails a batch for a message it read ahead costs nothing.
// The message is asked for once more in the run (alone), never again, and again by a new run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sources/imap/IMAPAssetFolder.h"
#include "sources/imap/IMAPAssetStore.h"
#include "tests/sources/imap/IMAPStoreTestSupport.h"
#include "tests/sources/imap/IteratorWalk.h"
#include "tests/sources/imap/WithheldMessageServer.h"
#include "tests/support/LogCapture.h"

using namespace DraveneMIMEEngineCommon;
using namespace VelmoorTest;

TEST(IMAPWithheldMessage, AMessageTheServerCannotGiveIsPassedOverWithTheServersWords)
{
    struct Case {
        const char* what;
        Withholding how;
        const char* seen;
        const char* reason;  // "" none
        int askedInRun;      // FETCH commands that met the failure in the run's two passes
    };
    const Case cases[] = {
        {"a tagged NO", Withholding::Refused, "1=message 1/0 2=none/2 3=message 3/0 ",
         "the server refused the message with UID 2: \"NO [SERVERBUG] Internal error occurred.\" (also when asked "
         "for it alone)",
         2},
        {"a BYE and a hang-up", Withholding::Bye, "1=message 1/0 2=none/2 3=message 3/0 ",
         "the server closed the connection instead of giving the message with UID 2: \"BYE FETCH failed: Internal "
         "error occurred.\" (also when asked for it alone)",
         2},
        // Asked alone and met by a hang-up, the message is asked for on a few new connections
        // before the server is believed.
        {"a hang-up without a word", Withholding::Drop, "1=message 1/0 2=none/2 3=message 3/0 ",
         "the server closed the connection instead of giving the message with UID 2, without a reason (also when "
         "asked for it alone)",
         5},
        // The server failed on a message it read ahead: asked one by one, every message comes (in
        // each pass). A BYE before the answer began on a connection that had the mailbox open
        // already tells nothing of a message: the batch is asked once more on a new connection.
        {"a BYE for a message read ahead", Withholding::ByeAhead, "1=message 1/0 2=message 2/0 3=message 3/0 ", "", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture quiet(700);
        WithheldMessage withheld;
        withheld.how = c.how;
        // The scripted server serves one connection at a time: each run has a server of its own,
        // over the same account.
        auto server = std::make_unique<ScriptedIMAPServer>("* OK ready\r\n", ThreeMessageAccount, "IMAP4rev1 IDLE",
                                                           WithholdingStreamer(withheld));
        auto logger = std::make_shared<LineLogger>();
        const auto open = [&] {
            auto store = std::make_shared<IMAPAssetStore>(LoopbackAccount(PortOfURL(server->Url()), "alice", "secret"),
                                                          u"Test IMAP Store", u"", 19);
            EXPECT_EQ(store->OpenStore({}, nullptr, nullptr, logger, false, false, nullptr, nullptr), 0)
                << logger->All();
            return store;
        };
        auto store = open();
        auto inbox = store->GetINBOXFolder();
        ASSERT_TRUE(inbox);
        std::vector<std::string> reasons;
        // A backup pass, then a listing of every message in the same run: the message is not
        // asked for again.
        for (int mode : {1, 0}) {
            SCOPED_TRACE(mode);
            auto iterator = inbox->GetAssetIterator(mode, nullptr, nullptr, logger);
            ASSERT_EQ(iterator->Initialize(), 0) << logger->All();
            EXPECT_EQ(WalkRows(*iterator, &reasons), c.seen) << logger->All();
        }
        EXPECT_EQ(withheld.asked.load(), c.askedInRun);
        if (*c.reason) {
            EXPECT_EQ(reasons, (std::vector<std::string> {c.reason, c.reason}));
        } else {
            EXPECT_TRUE(reasons.empty()) << ::testing::PrintToString(reasons);
        }
        // A refusal is no transfer failure: nothing is logged as a network error.
        if (c.how == Withholding::Refused)
            EXPECT_EQ(logger->All().find("network-error"), std::string::npos) << logger->All();
        store->CloseStore(nullptr, nullptr);

        // The next run asks for the message again, and has it once the server can give it.
        withheld.healed = true;
        server = std::make_unique<ScriptedIMAPServer>("* OK ready\r\n", ThreeMessageAccount, "IMAP4rev1 IDLE",
                                                      WithholdingStreamer(withheld));
        auto again = open();
        ASSERT_TRUE(again->GetINBOXFolder());
        auto iterator = again->GetINBOXFolder()->GetAssetIterator(0, nullptr, nullptr, logger);
        ASSERT_EQ(iterator->Initialize(), 0) << logger->All();
        std::vector<std::string> none;
        EXPECT_EQ(WalkRows(*iterator, &none), "1=message 1/0 2=message 2/0 3=message 3/0 ");
        EXPECT_TRUE(none.empty());
        again->CloseStore(nullptr, nullptr);
    }
}
