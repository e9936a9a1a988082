// CopyInItems copied into a PST file made from the program's empty PST: folders found or made by type,
// every kind of PST item copied whole (values as stored, 8-bit strings as Unicode, named
// properties translated), and failed items leaving nothing behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "assets/AssetBases.h"
#include "core/text/StringConversions.h"
#include "pst/ltp/Folder.h"
#include "pst/ltp/Table.h"
#include "pst/messaging/Message.h"
#include "pst/messaging/MessageCopy.h"
#include "pst/messaging/NameIdMap.h"
#include "pst/store/PSTAssetFolder.h"
#include "pst/store/PSTAssetStore.h"
#include "pst/store/PSTItemAssets.h"
#include "tests/pst/PeerTools.h"
#include "tests/pst/PstTestFiles.h"
#include "tests/pstbuilder/StoreBuilder.h"

using namespace VelmoorTest;
using namespace VelmoorTest::PstBuilder;
using namespace DraveneMIMEEngineCommon;

namespace {

// In these tags the high 16 bits are the property id and the low 16 bits the value type, so
// 0x0037001F is id 0x0037 with type 0x001F. The tests rely on that split when they build tags by
// shifting or test a type with a mask.
constexpr uint32_t kCopyInSubject = 0x0037001F;
constexpr uint32_t kCopyInDisplayName = 0x3001001F;
constexpr uint32_t kCopyInContainerClass = 0x3613001F;

// The view is built with an explicit length because a PST image contains zero bytes, at which a
// plain C string would end.
std::filesystem::path CopyInWriteBuilt(const TempDir& dir, const std::string& name, const Bytes& bytes)
{
    return dir.WriteFile(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// A new file made writable from the empty PST.
std::shared_ptr<PSTAssetStore> CopyInNewTarget(const std::filesystem::path& path, uint64_t limit = 0)
{
    // The fifth argument of OpenStore, true here and false in CopyInOpenSource, is what makes the
    // store writable. A failed open is recorded with EXPECT only, so the store is still returned
    // and the calling test goes on.
    auto store = std::make_shared<PSTAssetStore>(SystemPath(path), u"Copy", nullptr, limit, u"");
    EXPECT_EQ(store->OpenStore({}, nullptr, nullptr, nullptr, true, false, nullptr, nullptr), 0);
    return store;
}

// Opens an existing file for reading. Tests use it when items must come through the asset tree,
// and open the same path with pstsdk::pst when they need raw properties.
std::shared_ptr<PSTAssetStore> CopyInOpenSource(const std::filesystem::path& path)
{
    auto store = std::make_shared<PSTAssetStore>(SystemPath(path), u"Source", nullptr, 0, u"");
    EXPECT_EQ(store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr), 0);
    return store;
}

// Collects the items in iterator order. A missing iterator or a failed Initialize gives an empty
// list rather than a test failure, so callers have to check what they got, by its size or by the
// statuses gathered from it.
std::vector<std::shared_ptr<IAsset>> CopyInItems(const std::shared_ptr<IAssetFolder>& folder)
{
    std::vector<std::shared_ptr<IAsset>> items;
    auto it = folder->GetAssetIterator(AllAssets, nullptr, nullptr, nullptr);
    if (!it || it->Initialize() != 0)
        return items;
    for (; it->IsValid(); it->Increment())
        items.push_back(it->Dereference()->GetAsset());
    return items;
}

// Finds or makes the folder, since CreateAssetFolder hands back an existing one of that name. On
// failure the EXPECT only records the error and the result may be null, so a test that goes on to
// use the pointer should assert it first.
std::shared_ptr<IAssetFolderMutable> CopyInMade(const std::shared_ptr<IAssetFolderMutable>& parent, const std::u16string& name,
                                          int type)
{
    std::shared_ptr<IAssetFolderMutable> created;
    EXPECT_EQ(parent->CreateAssetFolder(name, type, "", nullptr, nullptr, created), 0) << DraveneStringUtilities::WideToUTF8(name);
    return created;
}

// The body is derived from the subject, so "mail one" gets "body of mail one", and every message
// has exactly one recipient.
MessageSpec CopyInItem(const std::string& subject, const std::string& messageClass)
{
    MessageSpec m;
    m.subject = subject;
    m.body = "body of " + subject;
    m.messageClass = messageClass;
    m.recipients = {{"Ann Example", "ann@example.com", 1}};
    return m;
}

// The sub-folders of a PST folder with that display name.
size_t CopyInFoldersNamed(const std::shared_ptr<pstsdk::folder>& parent, const std::u16string& name)
{
    // Counts by exact, case-sensitive name in the file itself, not in the asset tree. A result of
    // 1 after several create calls therefore shows that no duplicate was written.
    size_t count = 0;
    const auto range = parent->child_folders();
    for (auto it = range.begin(); it != range.end(); ++it)
        count += (*it)->get_name() == name ? 1 : 0;
    return count;
}

// Searches exactly two levels down: the children of each folder under the file's root, not those
// first-level folders themselves. The name must match exactly, the first match wins, and null
// means that no such folder was found.
std::shared_ptr<pstsdk::folder> CopyInTopFolder(pstsdk::pst& file, const std::u16string& name)
{
    const auto range = file.open_root_folder()->child_folders();
    for (auto it = range.begin(); it != range.end(); ++it) {
        auto top = *it;
        const auto inner = top->child_folders();
        for (auto c = inner.begin(); c != inner.end(); ++c)
            if ((*c)->get_name() == name)
                return *c;
    }
    return nullptr;
}

// Joins the exit code and the output into one string, so comparing with "0:" demands both success
// and silence. Any message the checker prints shows up in the failure text.
std::string CopyInPstcatCheck(const std::filesystem::path& path)
{
    const CommandResult checked = RunCommand(std::string(VELMOOR_PSTCAT) + " check " + Quoted(path));
    return std::to_string(checked.exitCode) + ":" + checked.output;
}

// An e-mail whose conversion writes a subject, then answers as told or throws.
class CopyInScriptedEmail : public EmailAssetBase {
public:
    // An answer of 0 or more is returned by ConvertToPSTMessage as it stands; a negative one makes
    // it throw instead.
    explicit CopyInScriptedEmail(int answer) : m_answer(answer) {}
    std::vector<EmailAddressEntry> GetAddresses(const std::set<int>&) override { return {}; }
    std::u16string GetSubject() override { return u"scripted"; }
    int64_t GetSentDate() override { return 0; }
    int64_t GetReceivedDate() override { return 0; }
    std::vector<std::u16string> GetAttachmentNames() override { return {}; }
    uint64_t GetSize() override { return 0; }
    int ConvertToMBOX(std::ostream&, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToEML(std::shared_ptr<DVDataWritable>, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToMAPIMessage(IMessage*, IMAPISession*, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToPSTMessage(pstsdk::message& target, PSTContextPtr, CancelPtr, LoggerPtr) override
    {
        // The id is noted before anything is written, so a test can still look the node up after
        // the conversion has failed or thrown.
        made = target.get_id();
        const DVWString subject = u"half made";
        // write_prop takes the address of the value, and for a string the value is itself a
        // pointer, hence the pointer to a pointer.
        const DVWString* text = &subject;
        target.write_prop(kCopyInSubject, &text);
        // With an attachment added, a failed item has more to clean up than one message node. The
        // failure comes after these writes on purpose: refusing earlier would leave little to
        // undo.
        target.add_attachment(u"a.txt", u"", u"", u"a.txt", u"a.txt", u"text/plain", {1, 2, 3}, u".txt", false);
        if (m_answer < 0)
            throw std::runtime_error("conversion failed");
        return m_answer;
    }
    // Stays 0 until the conversion has run, so a nonzero value proves that UpdateAsset got as far
    // as making a message.
    pstsdk::node_id made = 0;

private:
    int m_answer;
};

// An item that claims to be a contact but offers no contact conversion.
class CopyInContactWithoutInterface : public IAsset {
public:
    // Deriving straight from IAsset while reporting AssetTypeContact separates the two things a
    // copy may look at: the type number says contact, but a cast to a contact interface finds
    // nothing.
    std::u16string GetDisplayName() override { return u"x"; }
    std::u16string GetSourcePath() override { return u"x"; }
    int GetAssetType() override { return AssetTypeContact; }
    uint64_t GetSize() override { return 0; }
    int ConvertToXML(std::ostream&, CancelPtr, LoggerPtr) override { return 2; }
};

}  // namespace

// Copies six folders through the asset interfaces, closes both stores, then reopens both files
// with pstsdk and compares them. Checking the reopened files rather than the live stores proves
// that the data reached the disk.
TEST(PSTCopyIn, EveryKindIsCopiedFolderByFolderAndGenericItemsAreLeftOut)
{
    TempDir dir;
    // This folder is given no container class, unlike the five below it. The class IPF.Note
    // expected in the target comes from the folder type passed to CreateAssetFolder.
    FolderSpec mail{"Inbox", {CopyInItem("mail one", "IPM.Note"), CopyInItem("mail two", "IPM.Note")}, {}};
    AttachmentSpec report;
    report.filename = "report.bin";
    // The payload is large enough to tell a whole copy from a cut one when the attachment bytes
    // are compared later.
    report.payload = Bytes(5000, 0x5A);
    mail.messages[0].attachments.push_back(report);
    FolderSpec contacts{"Contacts", {CopyInItem("Ann", "IPM.Contact")}, {}, -1, "IPF.Contact"};
    FolderSpec calendar{"Calendar", {CopyInItem("Meeting", "IPM.Appointment")}, {}, -1, "IPF.Appointment"};
    FolderSpec tasks{"Tasks", {CopyInItem("Do it", "IPM.Task")}, {}, -1, "IPF.Task"};
    FolderSpec notes{"Notes", {CopyInItem("Note", "IPM.StickyNote")}, {}, -1, "IPF.StickyNote"};
    FolderSpec journal{"Journal", {CopyInItem("Call", "IPM.Activity")}, {}, -1, "IPF.Journal"};
    const std::vector<FolderSpec> folders{mail, contacts, calendar, tasks, notes, journal};
    const auto sourcePath = CopyInWriteBuilt(dir, "source.pst", BuildStore({}, folders));
    const auto targetPath = dir / "target.pst";

    auto source = CopyInOpenSource(sourcePath);
    auto target = CopyInNewTarget(targetPath);
    auto root = target->GetRootFolderMutable();
    // Statuses are kept per folder name in copy order, so one comparison at the end covers every
    // item, and a folder that was skipped or came up empty shows as a missing key.
    std::map<std::string, std::vector<int>> statuses;
    for (const auto& sourceFolder : source->GetRootFolder(0)->GetSubFolders()) {
        auto made = CopyInMade(root, sourceFolder->GetName(), sourceFolder->GetFolderType());
        ASSERT_NE(made, nullptr);
        for (const auto& item : CopyInItems(sourceFolder))
            statuses[DraveneStringUtilities::WideToUTF8(sourceFolder->GetName())].push_back(
                made->UpdateAsset(item, nullptr, nullptr, nullptr, "").status);
        // Called once per folder after its last item, which saves the folder's table and counts
        // and commits them.
        made->NotifyContentUpdated(nullptr, nullptr, nullptr, nullptr);
    }
    // An item of a class no kind takes has no PST form: nothing is made for it.
    {
        // The message wrapped here is an ordinary mail that was already copied with status 0. Only
        // the asset class around it differs, so the status 3 expected below is due to that class
        // and not to the content.
        pstsdk::pst file(SystemPath(sourcePath));
        auto generic = std::make_shared<GenericPSTAsset>(source, *CopyInTopFolder(file, u"Inbox")->message_begin());
        // Inbox already exists in the target, so this finds it again. Its row count is compared
        // with the source's later, and a message wrongly made here would break that comparison.
        statuses["generic"].push_back(CopyInMade(root, u"Inbox", 4)->UpdateAsset(generic, nullptr, nullptr, nullptr, "").status);
    }
    const std::map<std::string, std::vector<int>> expected{
        {"Inbox", {0, 0}}, {"Contacts", {0}}, {"Calendar", {0}}, {"Tasks", {0}},
        {"Notes", {0}},    {"Journal", {0}},  {"generic", {3}},
    };
    EXPECT_EQ(statuses, expected);
    ASSERT_EQ(target->CloseStore(nullptr, nullptr), 0);
    ASSERT_EQ(source->CloseStore(nullptr, nullptr), 0);

    EXPECT_EQ(CopyInPstcatCheck(targetPath), "0:");
    pstsdk::pst copy(SystemPath(targetPath));
    pstsdk::pst original(SystemPath(sourcePath));
    const std::map<std::u16string, std::u16string> classes{
        {u"Inbox", u"IPF.Note"},     {u"Contacts", u"IPF.Contact"}, {u"Calendar", u"IPF.Appointment"},
        {u"Tasks", u"IPF.Task"},     {u"Notes", u"IPF.StickyNote"}, {u"Journal", u"IPF.Journal"}};
    for (const auto& [name, containerClass] : classes) {
        auto copied = CopyInTopFolder(copy, name);
        auto from = CopyInTopFolder(original, name);
        ASSERT_NE(copied, nullptr) << DraveneStringUtilities::WideToUTF8(name);
        const auto& bag = copied->get_property_bag();
        // A folder without the property reads as an empty class, so a missing class fails the
        // comparison instead of failing the read.
        EXPECT_EQ(bag.prop_exists(kCopyInContainerClass) ? bag.read_string_prop(kCopyInContainerClass) : u"", containerClass);
        ASSERT_NE(from, nullptr);
        const size_t expectedCount = from->get_contents_table()->size();
        EXPECT_EQ(copied->get_contents_table()->size(), expectedCount) << DraveneStringUtilities::WideToUTF8(name);
        // The item count is stored as a property apart from the contents table, so the two can
        // disagree. Both are held to the source's row count.
        EXPECT_EQ(bag.read_4byte_value(pstsdk::tag_content_count), expectedCount);
        // Subjects, recipients and attachment bytes as in the source, message by message.
        auto a = from->message_begin();
        // Both iterators advance together, so this also expects the copy to keep the source's
        // message order.
        for (auto b = copied->message_begin(); b != copied->message_end(); ++a, ++b) {
            auto m = *a, n = *b;
            EXPECT_EQ(n->get_property_bag().read_string_prop(kCopyInSubject), m->get_property_bag().read_string_prop(kCopyInSubject));
            EXPECT_EQ(n->recipient_count(), m->recipient_count());
            // This must be an ASSERT: the attachment loop below steps two iterators but tests only
            // the source's for its end.
            ASSERT_EQ(n->attachment_count(), m->attachment_count());
            if (m->attachment_count() == 0)
                continue;
            for (auto x = m->attachment_begin(), y = n->attachment_begin(); x != m->attachment_end(); ++x, ++y)
                EXPECT_EQ((*y)->get_property_bag().read_variable_value(0x37010102),
                          (*x)->get_property_bag().read_variable_value(0x37010102));
        }
    }
    // A second, independent reader checks the file where it is installed; elsewhere the test
    // passes without it. Extra folders in the target are accepted, but each source folder must be
    // found exactly once.
    if (HaveTool("/usr/bin/lspst")) {
        const FolderListing copied = ListWithLspst(targetPath), from = ListWithLspst(sourcePath);
        EXPECT_EQ(copied.messages, from.messages);
        for (const auto& name : from.folders)
            EXPECT_EQ(copied.folders.count(name), 1u) << name;
    }
}

// Calls copy_to directly instead of going through UpdateAsset, because its result holds the counts
// of unresolved names and skipped values. The source is an ANSI file, so its strings are stored in
// 8 bits and must be converted on the way.
TEST(PSTCopyIn, ValuesArriveAsStoredAnsiStringsAsUnicodeAndUnresolvedNamesAreCounted)
{
    TempDir dir;
    StoreOptions options;
    options.ndb.variant = Variant::Ansi;
    const Bytes publicStrings{0x29, 0x03, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    options.namedProps.push_back({publicStrings, true, 0, "Keywords"});  // id 0x8002
    MessageSpec m = CopyInItem("Grüße", "IPM.Note");
    // Layout of a multi-valued string: a count of 2, then the offsets 12 and 15, then the text.
    // The header takes 4 + 2 * 4 = 12 bytes, so "Red" fills bytes 12 to 14 and the second string
    // runs from 15 to the end at 20. There are no terminators. Byte 0xC4 must arrive as "Ä".
    const Bytes categories{2, 0, 0, 0, 12, 0, 0, 0, 15, 0, 0, 0, 'R', 'e', 'd', 0xC4, 'r', 'g', 'e', 'r'};
    const Bytes clsid{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const uint64_t farFuture = 0x0CB2E4B0435A4B40ull;  // 4500-08-31 and half a second
    const Bytes appTime{0, 0, 0, 0, 0, 0x40, 0xE5, 0x40};
    // Each entry is an id, a type and the raw bytes, with a different type for each so that every
    // storage form is covered. Integers of a multi-value are packed without a header, while the
    // binary multi-value has a count and offsets: 12 and 14 in 17 bytes give "ab" and "cde".
    m.extraProps = {
        {0x8002, 0x101E, categories},
        {0x6601, 0x1003, Bytes{1, 0, 0, 0, 2, 0, 0, 0}},
        {0x6602, 0x1102, Bytes{2, 0, 0, 0, 12, 0, 0, 0, 14, 0, 0, 0, 'a', 'b', 'c', 'd', 'e'}},
        {0x6603, 0x0048, clsid},
        {0x6604, 0x0007, appTime},
        TimeProp(0x6605, farFuture),
        {0x6606, 0x0006, Bytes{1, 2, 3, 4, 5, 6, 7, 8}},
        {0x8028, 0x0003, Bytes{7, 0, 0, 0}},  // no entry of the map stands for it
        {0x6608, 0x000A, Bytes{0x0F, 0x01, 0x04, 0x80}},
    };
    auto inner = std::make_shared<MessageSpec>(CopyInItem("inner", "IPM.Note"));
    AttachmentSpec embedded;
    embedded.method = 5;
    embedded.embedded = inner;
    // An 8-bit string on the attachment itself shows that the conversion reaches attachment
    // properties, not just those of the message.
    embedded.extraProps.push_back(StringProp(0x3001, "Forwarded note", Variant::Ansi));
    m.attachments.push_back(embedded);
    const auto sourcePath = CopyInWriteBuilt(dir, "ansi.pst", BuildStore(options, {FolderSpec{"Inbox", {m}, {}}}));
    const auto targetPath = dir / "target.pst";

    // Declared outside the block because the stores and files inside it are gone before the target
    // is checked and reopened.
    pstsdk::message_copy_result counts;
    {
        auto target = CopyInNewTarget(targetPath);
        auto made = std::static_pointer_cast<PSTAssetFolder>(CopyInMade(target->GetRootFolderMutable(), u"Inbox", 4));
        pstsdk::pst sourceFile(SystemPath(sourcePath));
        auto sourceMessage = *CopyInTopFolder(sourceFile, u"Inbox")->message_begin();
        auto copied = made->GetPSTFolder()->create_message(u"IPM.Note");
        // Both files are passed because a named property has a different id in each: the id is
        // looked up as a name in the source's map and turned into an id of the target's.
        counts = sourceMessage->copy_to(sourceFile, copied, *target->GetPSTFile());
        // The order matters: the message is filled, then saved, then the folder is told, and only
        // after that is the store closed.
        copied->save();
        made->NotifyContentUpdated(nullptr, nullptr, nullptr, nullptr);
        ASSERT_EQ(target->CloseStore(nullptr, nullptr), 0);
    }
    // The one unresolved name is id 0x8028. Keywords has an entry in the source's map, so it is
    // translated and not counted.
    EXPECT_EQ(counts.unresolved_named, 1u);
    EXPECT_EQ(counts.skipped_values, 1u);  // PT_ERROR
    EXPECT_EQ(CopyInPstcatCheck(targetPath), "0:");

    pstsdk::pst copy(SystemPath(targetPath));
    auto message = *CopyInTopFolder(copy, u"Inbox")->message_begin();
    const auto& bag = message->get_property_bag();
    EXPECT_EQ(bag.read_string_prop(kCopyInSubject), u"Grüße");
    // The id is asked of the target's own map, since it need not be the source's 0x8002. Shifted
    // up and joined with type 0x101F it forms the tag: an id of 0x8001, say, would give
    // 0x8001101F.
    const uint16_t keywords = copy.get_name_id_map()->lookup(pstsdk::named_prop(pstsdk::ps_public_strings, u"Keywords"));
    EXPECT_EQ(bag.read_mv_string_prop((uint32_t(keywords) << 16) | 0x101F), (std::vector<DVWString>{u"Red", u"Ärger"}));
    EXPECT_EQ(bag.read_variable_value(0x66011003), (std::vector<uint8_t>{1, 0, 0, 0, 2, 0, 0, 0}));
    EXPECT_EQ(bag.read_mv_binary_prop(0x66021102), (std::vector<std::vector<uint8_t>>{{'a', 'b'}, {'c', 'd', 'e'}}));
    EXPECT_EQ(bag.read_variable_value(0x66030048), clsid);
    EXPECT_EQ(bag.read_8byte_value(0x66040007), 0x40E5400000000000ull);
    EXPECT_EQ(bag.read_8byte_value(0x66050040), farFuture);
    // The stored bytes 1 to 8 are read as a little-endian number, so the last byte becomes the
    // highest.
    EXPECT_EQ(bag.read_8byte_value(0x66060006), 0x0807060504030201ull);
    // Goes through all tags to show what must be absent: error values, 8-bit strings single or
    // multiple, and the unresolved id carried over as a bare number, which in the target could
    // stand for some other name.
    for (const uint32_t tag : bag.list_prop_tags()) {
        EXPECT_NE(tag & 0xFFFF, 0x000Au) << std::hex << tag;
        EXPECT_NE(tag & 0xFFFF, 0x001Eu) << std::hex << tag;
        EXPECT_NE(tag & 0xFFFF, 0x101Eu) << std::hex << tag;
        EXPECT_NE(tag, 0x80280003u);
    }
    ASSERT_EQ(message->attachment_count(), 1u);
    auto attachment = *message->attachment_begin();
    EXPECT_EQ(attachment->get_property_bag().read_string_prop(kCopyInDisplayName), u"Forwarded note");
    EXPECT_EQ(attachment->open_as_message()->get_property_bag().read_string_prop(kCopyInSubject), u"inner");
}

// Makes conversions fail after they have written a subject and an attachment, and checks that the
// node is gone at once and that the folder's rows and counts never include it.
TEST(PSTCopyIn, FailedConversionsLeaveNoMessageBehind)
{
    TempDir dir;
    const auto targetPath = dir / "target.pst";
    auto target = CopyInNewTarget(targetPath);
    auto inbox = std::static_pointer_cast<PSTAssetFolder>(CopyInMade(target->GetRootFolderMutable(), u"Inbox", 4));
    // One good item first, so the folder's counts are not merely zero.
    auto good = std::make_shared<CopyInScriptedEmail>(0);
    EXPECT_EQ(inbox->UpdateAsset(good, nullptr, nullptr, nullptr, "").status, 0);

    // An answer of 2 becomes status 3 and 4 becomes 6. For the throwing case the exception must
    // pass through UpdateAsset, so its status value is not looked at.
    struct Case {
        int answer;  // below 0: the conversion throws
        int status;
    };
    for (const Case c : {Case{2, 3}, Case{4, 6}, Case{-1, -1}}) {
        auto item = std::make_shared<CopyInScriptedEmail>(c.answer);
        if (c.answer < 0)
            EXPECT_THROW(inbox->UpdateAsset(item, nullptr, nullptr, nullptr, ""), std::runtime_error);
        else
            EXPECT_EQ(inbox->UpdateAsset(item, nullptr, nullptr, nullptr, "").status, c.status);
        // Without this check, an item refused before its conversion ran would pass the next line
        // for the wrong reason.
        ASSERT_NE(item->made, 0u);
        EXPECT_FALSE(target->GetPSTFile()->get_db()->has_node(item->made)) << c.answer;
    }
    EXPECT_EQ(inbox->UpdateAsset(std::make_shared<CopyInContactWithoutInterface>(), nullptr, nullptr, nullptr, "").status, 3);
    // A message made after the failures counts from the folder's state in the file.
    EXPECT_EQ(inbox->UpdateAsset(std::make_shared<CopyInScriptedEmail>(0), nullptr, nullptr, nullptr, "").status, 0);
    inbox->NotifyContentUpdated(nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(target->CloseStore(nullptr, nullptr), 0);

    EXPECT_EQ(CopyInPstcatCheck(targetPath), "0:");
    pstsdk::pst copy(SystemPath(targetPath));
    auto folder = CopyInTopFolder(copy, u"Inbox");
    // Six items were offered: the good one, three failing conversions, the contact without an
    // interface and the last good one. Only the first and last may have rows.
    EXPECT_EQ(folder->get_contents_table()->size(), 2u);
    EXPECT_EQ(folder->get_property_bag().read_4byte_value(pstsdk::tag_content_count), 2u);
    for (auto it = folder->message_begin(); it != folder->message_end(); ++it)
        EXPECT_EQ((*it)->get_property_bag().read_string_prop(kCopyInSubject), u"half made");
    if (HaveTool("/usr/bin/lspst")) {
        EXPECT_EQ(ListWithLspst(targetPath).messages, 2u);
    }
}

// Folders written into save their tables and counts only before a commit; a commit made through
// any folder carries every such folder's rows, so the file between commits (a copy of it taken
// right after one) lists each message it holds, with its folder's count.
TEST(PSTCopyIn, ACommitThroughOneFolderCarriesTheRowsOfEveryFolderWrittenInto)
{
    TempDir dir;
    const auto targetPath = dir / "target.pst";
    auto target = CopyInNewTarget(targetPath);
    auto first = CopyInMade(target->GetRootFolderMutable(), u"First", 4);
    auto second = CopyInMade(target->GetRootFolderMutable(), u"Second", 4);
    // The first folder is never notified itself. Its three rows can reach the snapshot only
    // through the commit made by the second folder below.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(first->UpdateAsset(std::make_shared<CopyInScriptedEmail>(0), nullptr, nullptr, nullptr, "").status, 0);
    EXPECT_EQ(second->UpdateAsset(std::make_shared<CopyInScriptedEmail>(0), nullptr, nullptr, nullptr, "").status, 0);
    second->NotifyContentUpdated(nullptr, nullptr, nullptr, nullptr);
    // The file as a crash right after that commit would leave it.
    const auto snapshot = dir / "snapshot.pst";
    // The copy has to be taken before CloseStore, as closing could write whatever was still
    // pending and hide a lost row.
    std::filesystem::copy_file(targetPath, snapshot);
    ASSERT_EQ(target->CloseStore(nullptr, nullptr), 0);

    EXPECT_EQ(CopyInPstcatCheck(snapshot), "0:");
    pstsdk::pst copy(SystemPath(snapshot));
    for (const auto& [name, count] : {std::pair<const char16_t*, uint32_t>{u"First", 3}, {u"Second", 1}}) {
        SCOPED_TRACE(DraveneStringUtilities::WideToUTF8(name));
        auto folder = CopyInTopFolder(copy, name);
        ASSERT_NE(folder, nullptr);
        EXPECT_EQ(folder->get_contents_table()->size(), count);
        EXPECT_EQ(folder->get_property_bag().read_4byte_value(pstsdk::tag_content_count), count);
        // This count must match as well, since each copied message adds one to it.
        EXPECT_EQ(folder->get_property_bag().read_4byte_value(0x36030003), count);
    }
    if (HaveTool("/usr/bin/lspst")) {
        EXPECT_EQ(ListWithLspst(snapshot).messages, 4u);
    }
}

// Checks identity at two levels: the same object must come back from the asset tree, and the file
// itself must hold just one folder of the name.
TEST(PSTCopyIn, CreateAssetFolderFindsOrMakesOneFolderPerName)
{
    TempDir dir;
    const auto targetPath = dir / "target.pst";
    auto target = CopyInNewTarget(targetPath);
    auto root = target->GetRootFolderMutable();
    struct Case {
        const char16_t* name;
        int type;
        const char16_t* containerClass;
    };
    // Types 1 to 6 each give a container class. Types 7 and 9 give none, which the check below
    // reads as an empty string whether the property is absent or empty.
    const Case cases[] = {{u"Cal", 1, u"IPF.Appointment"}, {u"Cards", 2, u"IPF.Contact"}, {u"Log", 3, u"IPF.Journal"},
                          {u"Mail", 4, u"IPF.Note"},       {u"Sticky", 5, u"IPF.StickyNote"}, {u"Todo", 6, u"IPF.Task"},
                          {u"Plain", 7, u""},              {u"Rooted", 9, u""}};
    for (const auto& c : cases) {
        auto made = std::static_pointer_cast<PSTAssetFolder>(CopyInMade(root, c.name, c.type));
        ASSERT_NE(made, nullptr);
        const auto& bag = made->GetPSTFolder()->get_property_bag();
        EXPECT_EQ(bag.prop_exists(kCopyInContainerClass) ? bag.read_string_prop(kCopyInContainerClass) : u"", c.containerClass);
        // Compares pointers, not names: the second call must return the very object in the tree,
        // so that two writers never work on separate states of one folder.
        EXPECT_EQ(CopyInMade(root, c.name, c.type), made);
    }
    // Another letter case finds the folder the tree has.
    EXPECT_EQ(CopyInMade(root, u"mAIL", 4), CopyInMade(root, u"Mail", 4));
    // A nameless folder is made once, and handed out again.
    auto nameless = CopyInMade(root, u"", 4);
    // An empty name is stored under a placeholder. The second request is also made with the empty
    // name, so the lookup has to apply the same replacement before it searches.
    EXPECT_EQ(nameless->GetName(), u"-- NO NAME --");
    EXPECT_EQ(CopyInMade(root, u"", 4), nameless);
    // A folder the file has but the tree does not list is taken over.
    auto rootFolder = std::static_pointer_cast<PSTAssetFolder>(root)->GetPSTFolder();
    // Made through pstsdk behind the asset tree's back, so the tree does not know of it.
    // CreateAssetFolder must look in the file too, or the count of "Hidden" below would be 2.
    rootFolder->create_sub_folder(u"Hidden", u"IPF.Task");
    auto hidden = CopyInMade(root, u"Hidden", 6);
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(CopyInFoldersNamed(rootFolder, u"Hidden"), 1u);
    EXPECT_EQ(CopyInFoldersNamed(rootFolder, u"-- NO NAME --"), 1u);
    EXPECT_EQ(CopyInFoldersNamed(rootFolder, u"Mail"), 1u);

    // The default folders, made once with their classes.
    const std::pair<int, const char16_t*> defaults[] = {{AssetTypeEmail, u"Inbox"},  {AssetTypeContact, u"Contacts"},
                                                        {AssetTypeCalendarEvent, u"Calendar"}, {AssetTypeTask, u"Task"},
                                                        {AssetTypeNote, u"Note"},    {AssetTypeJournal, u"Journal"}};
    for (const auto& [type, name] : defaults) {
        std::shared_ptr<IAssetFolderMutable> first, again;
        // No folder with one of these names exists yet, so the first call must create it and the
        // second must find it.
        ASSERT_EQ(target->GetDefaultFolderMutable(type, true, nullptr, nullptr, first), 0);
        ASSERT_EQ(target->GetDefaultFolderMutable(type, true, nullptr, nullptr, again), 0);
        EXPECT_EQ(first, again);
        EXPECT_EQ(first->GetName(), name);
        EXPECT_EQ(CopyInFoldersNamed(rootFolder, name), 1u);
    }
    // Lets go of the test's own pointer into the open file before the store closes and the file is
    // opened again.
    rootFolder.reset();
    ASSERT_EQ(target->CloseStore(nullptr, nullptr), 0);
    EXPECT_EQ(CopyInPstcatCheck(targetPath), "0:");
    pstsdk::pst copy(SystemPath(targetPath));
    for (const auto* name : {u"Inbox", u"Contacts", u"Calendar", u"Task", u"Note", u"Journal", u"Hidden"})
        EXPECT_NE(CopyInTopFolder(copy, name), nullptr) << DraveneStringUtilities::WideToUTF8(name);
    if (RunCommand("/usr/bin/python3 -c 'import pypff'").exitCode == 0) {
        const auto script = dir.WriteFile("tree.py", kPypffFolderTreeScript);
        const CommandResult tree = RunCommand("/usr/bin/python3 " + Quoted(script) + " " + Quoted(targetPath));
        EXPECT_EQ(tree.exitCode, 0);
        for (const char* name : {"Inbox", "Contacts", "Calendar", "Task", "Note", "Journal", "-- NO NAME --"}) {
            // The slash in front and the tab behind pin the whole name, so "/Inbox" does not match
            // a folder called "MyInbox". Both numbers are 0 because no items were put in.
            const std::string line = std::string("/") + name + "\t0\t0\n";
            const size_t first = tree.output.find(line);
            EXPECT_NE(first, std::string::npos) << name << "\n" << tree.output;
            // The search for a second line starts just past the first. If the first was not found,
            // npos + 1 wraps to 0 and the whole output is searched again, again without a match,
            // so only the expectation above fails.
            EXPECT_EQ(tree.output.find(line, first + 1), std::string::npos) << name;
        }
    }
}

// Embedded messages are copied level by level, each level saved; a nesting past the depth cap
// fails that item (status 3) and leaves nothing of it behind, not even a block without an owner.
TEST(PSTCopyIn, EmbeddedMessagesAreCopiedToTheDepthCapAndNoFurther)
{
    struct Case {
        size_t depth;
        int status;
    };
    // Depths 2 and 12 lie within the cap, and max_embedded_depth + 1 is the smallest depth that
    // must fail. Each case uses its own directory and files, so a failed copy cannot affect the
    // next.
    for (const Case c : {Case{2, 0}, Case{12, 0}, Case{pstsdk::max_embedded_depth + 1, 3}, Case{pstsdk::max_embedded_depth + 3, 3}}) {
        SCOPED_TRACE(c.depth);
        TempDir dir;
        MessageSpec outer = CopyInItem("outer", "IPM.Note");
        // Points at the message that receives the next attachment. For depth 2 the chain is outer,
        // "level 1", "level 2". The pointer outlives the loop's local variables because the
        // attachment pushed into the parent shares ownership of the inner message.
        MessageSpec* level = &outer;
        for (size_t d = 1; d <= c.depth; ++d) {
            auto inner = std::make_shared<MessageSpec>(CopyInItem("level " + std::to_string(d), "IPM.Note"));
            AttachmentSpec attached;
            attached.method = 5;
            attached.embedded = inner;
            level->attachments.push_back(attached);
            level = inner.get();
        }
        const auto sourcePath = CopyInWriteBuilt(dir, "nested.pst", BuildStore({}, {FolderSpec{"Inbox", {outer}, {}}}));
        const auto targetPath = dir / "target.pst";
        auto source = CopyInOpenSource(sourcePath);
        auto target = CopyInNewTarget(targetPath);
        auto inbox = CopyInMade(target->GetRootFolderMutable(), u"Inbox", 4);
        const auto items = CopyInItems(source->GetRootFolder(0)->GetSubFolderByName(u"Inbox"));
        // The index below needs exactly one item, and CopyInItems returns an empty list when the
        // folder cannot be read.
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(inbox->UpdateAsset(items[0], nullptr, nullptr, nullptr, "").status, c.status);
        inbox->NotifyContentUpdated(nullptr, nullptr, nullptr, nullptr);
        ASSERT_EQ(target->CloseStore(nullptr, nullptr), 0);
        source->CloseStore(nullptr, nullptr);
        // A copy that fails past the cap frees every block its abandoned levels saved.
        EXPECT_EQ(CopyInPstcatCheck(targetPath), "0:");

        pstsdk::pst copy(SystemPath(targetPath));
        auto folder = CopyInTopFolder(copy, u"Inbox");
        if (c.status != 0) {
            // The folder itself remains after a refused item; it just has no row for it.
            EXPECT_EQ(folder->get_contents_table()->size(), 0u);
            continue;
        }
        auto m = *folder->message_begin();
        // Walks down by replacing m with the message embedded in its only attachment, so pass d
        // must read "level d". The ASSERT on the count guards the dereference of attachment_begin.
        for (size_t d = 1; d <= c.depth; ++d) {
            ASSERT_EQ(m->attachment_count(), 1u);
            m = (*m->attachment_begin())->open_as_message();
            EXPECT_EQ(m->get_property_bag().read_string_prop(kCopyInSubject),
                      u"level " + DraveneStringUtilities::UTF8ToWide(std::to_string(d)));
        }
    }
}
