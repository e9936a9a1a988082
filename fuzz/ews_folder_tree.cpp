// A SyncFolderHierarchy answer whose folders, ids and parent ids come from the input, read and
// built into the Exchange store's folder tree as the store's folder preparation does. The ids
// form any graph: parents that are children, folders their own parent, repeated ids, missing
// parents. Checked: every folder of the tree is met once from the root (no loop, nothing linked
// twice), and each child names its parent.
//
// Layout: 4 bytes per folder (id, parent id, class and element, count and hidden flag); the rest
// of the input, if any, is the answer itself (raw bytes read instead of the built answer).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/ServerConfiguration.h"
#include "core/log/GlobalLog.h"
#include "ews/Exceptions.h"
#include "ews/HttpRequest.h"
#include "ews/xml/NsDocument.h"
#include "sources/ews/EWSAssetFolder.h"
#include "sources/ews/EWSAssetStore.h"
#include "sources/ews/EWSFolderTree.h"
#include "sources/ews/EWSStoreOperations.h"

using namespace DraveneMIMEEngineCommon;

namespace {

const char* const kRootId = "root";

std::string Folder(const uint8_t* b)
{
    static const char* const kClasses[] = {"IPF.Note", "IPF.Contact", "IPF.Appointment", "IPF.Task",
                                           "IPF.StickyNote", "IPF.Journal", "", "IPF.Note.Odd"};
    static const char* const kElements[] = {"Folder", "ContactsFolder", "CalendarFolder", "TasksFolder"};
    static const char* const kCounts[] = {"", "0", "3", "-1", "abc", "99999999999", "4294967296", " 7"};
    const std::string id = "f" + std::to_string(b[0] % 24);
    const int parent = b[1] % 26;
    const char* element = kElements[(b[2] >> 3) & 3];
    std::string xml = std::string("<t:") + element + "><t:FolderId Id=\"" + id + "\" ChangeKey=\"c\"/>";
    if (parent < 24)
        xml += "<t:ParentFolderId Id=\"f" + std::to_string(parent) + "\" ChangeKey=\"c\"/>";
    else if (parent == 24)
        xml += std::string("<t:ParentFolderId Id=\"") + kRootId + "\" ChangeKey=\"c\"/>";
    const char* folderClass = kClasses[b[2] & 7];
    if (*folderClass)
        xml += std::string("<t:FolderClass>") + folderClass + "</t:FolderClass>";
    xml += "<t:DisplayName>" + id + "</t:DisplayName>";
    const char* count = kCounts[b[3] & 7];
    if (*count)
        xml += std::string("<t:TotalCount>") + count + "</t:TotalCount>";
    xml += std::string("<t:ExtendedProperty><t:ExtendedFieldURI PropertyTag=\"0x10f4\" PropertyType=\"Boolean\"/>"
                       "<t:Value>") +
           ((b[3] & 0x80) ? "true" : "false") + "</t:Value></t:ExtendedProperty>";
    return xml + "</t:" + element + ">";
}

std::string Answer(const std::string& changes)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope "
           "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><m:SyncFolderHierarchyResponse "
           "xmlns:m=\"http://schemas.microsoft.com/exchange/services/2006/messages\" "
           "xmlns:t=\"http://schemas.microsoft.com/exchange/services/2006/types\"><m:ResponseMessages>"
           "<m:SyncFolderHierarchyResponseMessage ResponseClass=\"Success\"><m:ResponseCode>NoError</m:ResponseCode>"
           "<m:SyncState>s</m:SyncState><m:IncludesLastFolderInRange>true</m:IncludesLastFolderInRange><m:Changes>" +
           changes +
           "</m:Changes></m:SyncFolderHierarchyResponseMessage></m:ResponseMessages>"
           "</m:SyncFolderHierarchyResponse></s:Body></s:Envelope>";
}

void Visit(const std::shared_ptr<IAssetFolder>& folder, size_t depth, std::set<const IAssetFolder*>& seen)
{
    if (depth > 64 || !seen.insert(folder.get()).second)
        std::abort();  // a loop, or a folder linked twice
    for (const auto& child : folder->GetSubFolders()) {
        if (child->GetParentFolder().get() != folder.get())
            std::abort();
        Visit(child, depth + 1, seen);
    }
}

// The root as the store reads it: a folder element of the same answer form.
ews::folder RootFolder()
{
    const std::string answer = Answer(std::string("<t:Create><t:Folder><t:FolderId Id=\"") + kRootId +
                                      "\" ChangeKey=\"c\"/><t:DisplayName>Top</t:DisplayName></t:Folder></t:Create>");
    std::vector<char> bytes(answer.begin(), answer.end());
    bytes.push_back('\0');
    return ews::sync_folder_hierarchy_result::parse(ews::internal::http_response(std::move(bytes), 200)).created.at(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DraveneCommon::LogLevel = 1000;
    std::string changes;
    size_t at = 0;
    for (; at + 4 <= size && at < 4 * 48; at += 4) {
        if (data[at] == 0xFF)  // the raw answer follows
            break;
        changes += "<t:Create>" + Folder(data + at) + "</t:Create>";
    }
    const std::string answer = at < size && data[at] == 0xFF
                                   ? std::string(reinterpret_cast<const char*>(data) + at + 1, size - at - 1)
                                   : Answer(changes);
    std::vector<char> bytes(answer.begin(), answer.end());
    bytes.push_back('\0');
    static auto configuration = [] {
        auto made = std::make_shared<ServerConfiguration>();
        made->ServerHostName = "https://127.0.0.1:9/EWS/Exchange.asmx";
        made->ServerType = 41;
        return made;
    }();
    try {
        const auto result = ews::sync_folder_hierarchy_result::parse(ews::internal::http_response(std::move(bytes), 200));
        std::vector<ews::folder> created;
        for (const auto& folder : result.created) {
            if (!ews::IsHiddenFolder(folder))
                created.push_back(folder);
        }
        auto store = std::make_shared<EWSAssetStore>(u"Exchange", u"", 41, configuration);
        const ews::folder top = RootFolder();
        auto root = std::make_shared<EWSAssetFolder>(top, store, std::weak_ptr<AssetFolderBase>(), u"", true);
        AddEWSFolderTree(store, root, kRootId, created);
        std::set<const IAssetFolder*> seen;
        Visit(root, 0, seen);
        for (const IAssetFolder* folder : seen)
            const_cast<IAssetFolder*>(folder)->GetAssetCount();
    } catch (const ews::exception&) {
    } catch (const rapidxml::parse_error&) {
    }
    return 0;
}
