// The Exchange folder tree from the server's hierarchy answer (parent ids that form no tree) and
// the folder counts the server sends, read without a connection.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "assets/ServerConfiguration.h"
#include "ews/Exceptions.h"
#include "sources/ews/EWSAssetFolder.h"
#include "sources/ews/EWSAssetStore.h"
#include "sources/ews/EWSFolderTree.h"
#include "sources/ews/EWSStoreOperations.h"

namespace {

using namespace DraveneMIMEEngineCommon;

std::vector<ews::folder> Folders(const std::string& changes)
{
    const std::string text =
        "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
        "<m:R xmlns:m=\"http://schemas.microsoft.com/exchange/services/2006/messages\" "
        "xmlns:t=\"http://schemas.microsoft.com/exchange/services/2006/types\">"
        "<m:SyncFolderHierarchyResponseMessage ResponseClass=\"Success\"><m:ResponseCode>NoError</m:ResponseCode>"
        "<m:SyncState>H1</m:SyncState><m:IncludesLastFolderInRange>true</m:IncludesLastFolderInRange><m:Changes>" +
        changes + "</m:Changes></m:SyncFolderHierarchyResponseMessage></m:R></s:Body></s:Envelope>";
    std::vector<char> bytes(text.begin(), text.end());
    bytes.push_back('\0');
    return ews::sync_folder_hierarchy_result::parse(ews::internal::http_response(std::move(bytes), 200)).created;
}

std::string Create(const std::string& id, const std::string& parent, const std::string& count = "1")
{
    std::string xml = "<t:Create><t:Folder><t:FolderId Id=\"" + id + "\"/>";
    if (!parent.empty())
        xml += "<t:ParentFolderId Id=\"" + parent + "\"/>";
    xml += "<t:FolderClass>IPF.Note</t:FolderClass><t:DisplayName>" + id + "</t:DisplayName>";
    if (count != "-")
        xml += "<t:TotalCount>" + count + "</t:TotalCount>";
    return xml + "</t:Folder></t:Create>";
}

class EWSFolderTree : public ::testing::Test {
protected:
    std::shared_ptr<EWSAssetStore> store = std::make_shared<EWSAssetStore>(u"Exchange", u"", 41, [] {
        auto configuration = std::make_shared<ServerConfiguration>();
        configuration->ServerHostName = "https://127.0.0.1:9/EWS/Exchange.asmx";
        return configuration;
    }());
    std::shared_ptr<EWSAssetFolder> root =
        std::make_shared<EWSAssetFolder>(Folders(Create("root", "", "-")).at(0), store, std::weak_ptr<AssetFolderBase>(),
                                         u"", true);

    std::shared_ptr<IAssetFolder> Child(const std::shared_ptr<IAssetFolder>& parent, const std::u16string& name)
    {
        return parent ? parent->GetSubFolderByName(name) : nullptr;
    }
};

}  // namespace

TEST_F(EWSFolderTree, ParentIdsThatFormNoTreeLinkEachFolderOnceAtMost)
{
    // a below root, b below a; c, d and e name each other in a ring; f is its own parent; g's
    // parent is unknown; a is sent twice (the later one counts, below the root again).
    AddEWSFolderTree(store, root, "root",
                     Folders(Create("a", "root") + Create("b", "a") + Create("c", "e") + Create("d", "c") +
                             Create("e", "d") + Create("f", "f") + Create("g", "nowhere") + Create("a", "root")));
    const auto a = Child(root, u"a");
    ASSERT_TRUE(a);
    EXPECT_TRUE(Child(a, u"b"));
    EXPECT_EQ(root->GetSubFolderCount(), 1u);
    for (const char16_t* name : {u"c", u"d", u"e", u"f", u"g"})
        EXPECT_FALSE(Child(root, name)) << "an unreachable folder was linked to the root";
}

TEST_F(EWSFolderTree, AFolderSentTwiceTakesItsLastParentOnly)
{
    // x is sent below a, then below b; a is sent below the root, then below x. Linked once per
    // element, x stayed among a's sub-folders while a went below x: a loop no ancestor check saw.
    AddEWSFolderTree(store, root, "root",
                     Folders(Create("x", "a") + Create("a", "root") + Create("b", "root") + Create("x", "b") +
                             Create("a", "x")));
    const auto b = Child(root, u"b");
    const auto x = Child(b, u"x");
    ASSERT_TRUE(x);
    EXPECT_TRUE(Child(x, u"a"));
    EXPECT_FALSE(Child(root, u"a"));
    EXPECT_EQ(root->GetSubFolderCount(), 1u);
    EXPECT_EQ(Child(x, u"a")->GetSubFolderCount(), 0u);
}

TEST_F(EWSFolderTree, AFolderWithoutParentIdFailsTheTree)
{
    EXPECT_THROW(AddEWSFolderTree(store, root, "root", Folders(Create("a", "root") + Create("b", ""))), ews::exception);
}

TEST_F(EWSFolderTree, CountsThatAreNoUnsignedNumberCountNothingAndFailNothing)
{
    struct Case {
        const char* text;
        uint64_t count;
    };
    const Case cases[] = {
        {"3", 3},       {" 7\n", 7},          {"18446744073709551615", 18446744073709551615ull},
        {"-", 0},       {"", 0},              {"abc", 0},
        {"-1", 0},      {"4294967296", 4294967296ull}, {"99999999999999999999", 0},
        {"12abc", 0},   {"+5", 0},            {"0x10", 0},
    };
    std::string changes;
    for (size_t i = 0; i < std::size(cases); ++i)
        changes += Create("f" + std::to_string(i), "root", cases[i].text);
    ASSERT_NO_THROW(AddEWSFolderTree(store, root, "root", Folders(changes)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::u16string name = u"f";
        for (char c : std::to_string(i))
            name += static_cast<char16_t>(c);
        const auto folder = Child(root, name);
        ASSERT_TRUE(folder) << cases[i].text;
        EXPECT_EQ(folder->GetAssetCount(), cases[i].count) << "TotalCount \"" << cases[i].text << "\"";
        EXPECT_EQ(ParseEWSFolderCount(cases[i].text).value_or(0), cases[i].count) << cases[i].text;
    }
}
