#include "sources/ews/EWSAssetFolder.h"

#include <gmime/gmime.h>

#include <charconv>
#include <cstring>
#include <ctime>

#include "assets/mime/EMLEmailAsset.h"
#include "assets/mime/GMimeHandles.h"
#include "assets/mime/MessageDates.h"
#include "core/log/Logger.h"
#include "core/sqlite/SQLiteStatement.h"
#include "core/text/Base64.h"
#include "core/text/StringConversions.h"
#include "core/types/OperationResultCode.h"
#include "ews/xml/ElementSearch.h"
#include "sources/ews/EWSAssetFolderIterator.h"
#include "sources/ews/EWSAssetStore.h"
#include "sources/ews/EWSStoreOperations.h"
#include "streams/ContainerData.h"
#include "streams/GMimeStreamBridge.h"

namespace DraveneMIMEEngineCommon {

using namespace DraveneCommon;

namespace {

constexpr const char* kMapiPropertySet = "00020328-0000-0000-c000-000000000046";
// Deeper MIME trees than this are left as they are.
constexpr int kMaxMimeDepth = 64;

bool EqualsNoCase(const std::string& a, const char* b)
{
    return a.size() == std::strlen(b) && strncasecmp(a.c_str(), b, a.size()) == 0;
}

bool IsTemporaryCopyError(ews::response_code code)
{
    return code == ews::response_code::ErrorADUnavailable || code == ews::response_code::ErrorInsufficientResources ||
           code == ews::response_code::ErrorInternalServerError ||
           code == ews::response_code::ErrorInternalServerTransientError;
}

// Switches every leaf that is not base64 to base64, leaving signed and encrypted parts as they
// are: re-encoding would break their signatures. True when a part was switched.
bool SwitchLeavesToBase64(GMimeObject* object, int depth)
{
    if (object == nullptr || depth > kMaxMimeDepth)
        return false;
    if (GMIME_IS_MULTIPART_SIGNED(object) || GMIME_IS_MULTIPART_ENCRYPTED(object) ||
        GMIME_IS_APPLICATION_PKCS7_MIME(object))
        return false;
    if (GMIME_IS_MULTIPART(object)) {
        bool changed = false;
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        const int count = g_mime_multipart_get_count(multipart);
        for (int i = 0; i < count; ++i)
            changed = SwitchLeavesToBase64(g_mime_multipart_get_part(multipart, i), depth + 1) || changed;
        return changed;
    }
    if (GMIME_IS_MESSAGE_PART(object)) {
        GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
        return inner != nullptr && SwitchLeavesToBase64(g_mime_message_get_mime_part(inner), depth + 1);
    }
    if (GMIME_IS_PART(object)) {
        GMimePart* part = GMIME_PART(object);
        if (g_mime_part_get_content_encoding(part) == GMIME_CONTENT_ENCODING_BASE64)
            return false;
        g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
        return true;
    }
    return false;
}

std::shared_ptr<GMimeMessage> ParseMessage(const std::shared_ptr<std::vector<uint8_t>>& bytes)
{
    GMimeStream* stream = CreateGMimeStreamOnData(std::make_shared<DVByteVectorData>(bytes));
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    auto message = AdoptGObject(g_mime_parser_construct_message(parser, nullptr));
    g_object_unref(parser);
    g_object_unref(stream);
    return message;
}

std::shared_ptr<std::vector<uint8_t>> WriteMessage(GMimeMessage* message)
{
    GMimeStream* memory = g_mime_stream_mem_new();
    g_mime_object_write_to_stream(GMIME_OBJECT(message), nullptr, memory);
    GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memory));
    auto bytes = std::make_shared<std::vector<uint8_t>>(array->data, array->data + array->len);
    g_object_unref(memory);
    return bytes;
}

std::string DeliveryTimeText(GMimeMessage* message)
{
    DateTimeHandle received = GetMessageReceivedDate(message);
    if (!received)
        return {};
    const time_t seconds = static_cast<time_t>(g_date_time_to_unix(received.get()));
    std::tm utc {};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

}  // namespace

int EWSFolderTypeOfClass(const std::string& folderClass)
{
    if (folderClass.empty() || EqualsNoCase(folderClass, "IPF.Note") || EqualsNoCase(folderClass, "IPF.Imap"))
        return 4;
    if (EqualsNoCase(folderClass, "IPF.Appointment"))
        return 1;
    if (EqualsNoCase(folderClass, "IPF.Contact"))
        return 2;
    if (EqualsNoCase(folderClass, "IPF.Journal"))
        return 3;
    if (EqualsNoCase(folderClass, "IPF.StickyNote"))
        return 5;
    if (EqualsNoCase(folderClass, "IPF.Task"))
        return 6;
    return 0;
}

std::string EWSFolderClassOfType(int folderType)
{
    switch (folderType) {
    case 1: return "IPF.Appointment";
    case 2: return "IPF.Contact";
    case 3: return "IPF.Journal";
    case 4: return "IPF.Note";
    case 5: return "IPF.StickyNote";
    case 6: return "IPF.Task";
    default: return {};
    }
}

EWSAssetFolder::EWSAssetFolder(const ews::folder& folder, std::weak_ptr<IAssetStore> store,
                               std::weak_ptr<AssetFolderBase> parent, const std::u16string& name, bool isRoot)
    : AssetFolderBase(u"", u"", std::move(store), std::move(parent), true), id_(folder.get_folder_id()),
      properties_(folder.xml())
{
    SetName(!name.empty() ? name
                          : DraveneStringUtilities::UTF8ToWide(ews::internal::get_child_value(properties_, "DisplayName")));
    folderType = isRoot ? 9 : EWSFolderTypeOfClass(ews::internal::get_child_value(properties_, "FolderClass"));
    SetFolderId(id_.id());
}

std::shared_ptr<EWSAssetStore> EWSAssetFolder::GetEWSStore()
{
    return std::dynamic_pointer_cast<EWSAssetStore>(GetStore());
}

std::optional<uint64_t> ParseEWSFolderCount(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

int EWSAssetFolder::RefreshProperties()
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    const std::string total = ews::internal::get_child_value(properties_, "TotalCount");
    // Some folders (search folders, roots) come without a count: they hold nothing to back up. A
    // count that is no unsigned number the server could mean is read as none, never as a huge
    // one, and it fails nothing else of the folder.
    assetCount = ParseEWSFolderCount(total).value_or(0);
    return OperationSuccess;
}

std::shared_ptr<IAssetIterator> EWSAssetFolder::GetAssetIterator(int kind, ProgressPtr progress, CancelPtr cancel,
                                                                 LoggerPtr logger)
{
    if (kind != 0 && kind != 1)
        return nullptr;
    auto self = std::static_pointer_cast<EWSAssetFolder>(shared_from_this());
    return std::make_shared<EWSAssetFolderIterator>(progress, cancel, logger, self, kind);
}

int EWSAssetFolder::UpdateNewAssetStatus(const std::string&, CancelPtr cancel, LoggerPtr logger, int status)
{
    auto store = GetEWSStore();
    if (!store)
        return OperationFailed;
    if (status != 0) {
        sqlite3* db = store->GetDatabase();
        const std::string id = GetFolderId();
        DraveneCommon::SQLiteStepToDone(
            DraveneCommon::SQLitePrepare(db, "DELETE FROM  `EWSAssetStore.FolderSyncState` WHERE `FOLDERUID`=?1;", -1, id));
        DraveneCommon::SQLiteStepToDone(
            DraveneCommon::SQLitePrepare(db, "DELETE FROM  `EWSAssetStore.FolderQueryState` WHERE `FOLDERUID`=?1;", -1, id));
        return OperationSuccess;
    }
    auto iterator = GetAssetIterator(1, nullptr, cancel, logger);
    if (!iterator)
        return OperationFailed;
    const int started = iterator->Initialize();
    if (started != OperationSuccess)
        return started;
    for (; iterator->IsValid(); iterator->Increment()) {
    }
    return OperationSuccess;
}

int EWSAssetFolder::CreateAssetFolder(const std::u16string& name, int folderType, const std::string& folderId,
                                      CancelPtr cancel, LoggerPtr logger, std::shared_ptr<IAssetFolderMutable>& created)
{
    if (name.empty())
        return OperationFailed;
    if (auto existing = FindSubFolderMutableByName(name)) {
        created = existing;
        return OperationSuccess;
    }
    auto store = GetEWSStore();
    if (!store)
        return OperationFailed;
    const std::string folderClass = EWSFolderClassOfType(folderType);
    auto self = std::static_pointer_cast<EWSAssetFolder>(shared_from_this());
    std::shared_ptr<EWSAssetFolder> made;
    const EWSRequestResult result = store->RunServiceRequest(
        cancel, logger,
        [&](EWSServicePtr service) {
            ews::new_properties properties;
            properties.set_or_update("DisplayName", DraveneStringUtilities::WideToUTF8(name));
            properties.set_or_update("FolderClass", folderClass);
            const ews::folder_id newId = ews::create_folder(*service, properties, id_);
            if (newId.id().empty())
                return static_cast<int>(OperationSuccess);
            const ews::folder folder = service->get_folder(newId, ews::base_shape::all_properties);
            made = std::make_shared<EWSAssetFolder>(folder, GetStore(), self, u"", false);
            made->RefreshProperties();
            AddSubFolder(made);
            std::shared_ptr<IAssetFolderMutable> posted = made;
            AssetFolderBase::CreateAssetFolder(name, folderType, made->GetFolderId(), cancel, logger, posted);
            return static_cast<int>(OperationSuccess);
        },
        true);
    if (result.error) {
        LogEWSLine(logger, "[Error] Unhandled error occurred whiel creating folder on ews server.");
        return OperationFailed;
    }
    if (result.code == OperationSuccess && made)
        created = made;
    (void)folderId;
    return result.code;
}

AssetCopyResult EWSAssetFolder::UpdateAsset(std::shared_ptr<IAsset> asset, ProgressPtr, CancelPtr cancel,
                                            LoggerPtr logger, const std::string&)
{
    if (!asset)
        return AssetCopyResult(3, {});
    auto email = std::dynamic_pointer_cast<IEmailAsset>(asset);
    if (asset->GetAssetType() != AssetTypeEmail || !email) {
        LogEWSLine(logger, "[Error] Can not copy following item as it is not an email:\n" +
                               DraveneStringUtilities::WideToUTF8(asset->GetDisplayName()));
        return AssetCopyResult(1, {});
    }
    auto store = GetEWSStore();
    if (!store)
        return AssetCopyResult(3, {});
    const bool read = (asset->GetFlags() & IAsset::ReadFlag) != 0;
    const EWSRequestResult result = store->RunServiceRequest(
        cancel, logger,
        [&](EWSServicePtr service) {
            std::shared_ptr<std::vector<uint8_t>> bytes;
            std::shared_ptr<GMimeMessage> message;
            auto eml = std::dynamic_pointer_cast<EMLEmailAsset>(asset);
            if (eml && eml->GetContent() && eml->GetMessage()) {
                bytes = eml->GetContent();
                message = eml->GetMessage();
            } else {
                auto buffer = std::make_shared<DVByteVectorData>();
                const int converted = email->ConvertToEML(buffer, cancel, logger);
                if (converted > 1) {
                    LogEWSLine(logger, "[Error] Unable to convert this item into EML source: " +
                                           DraveneStringUtilities::WideToUTF8(asset->GetDisplayName()));
                    return converted;
                }
                bytes = buffer->Data();
                message = ParseMessage(bytes);
            }
            ews::new_properties item;
            std::string deliveryTime;
            if (message) {
                deliveryTime = DeliveryTimeText(message.get());
                if (SwitchLeavesToBase64(g_mime_message_get_mime_part(message.get()), 0))
                    bytes = WriteMessage(message.get());
            }
            item.set_or_update("MimeContent", DraveneStringUtilities::Base64Encode(bytes->data(), bytes->size()));
            if (!deliveryTime.empty())
                item.set_extended_property(ews::extended_field_uri(kMapiPropertySet, "3590", "SystemTime"), {deliveryTime});
            // The read state travels with the message; MSGFLAG_READ is bit 1 of the flags.
            item.set_extended_property(ews::extended_field_uri(kMapiPropertySet, "3591", "Integer"), {read ? "1" : "0"});
            ews::create_item(*service, item, ews::message_disposition::save_only, ews::folder_id(id_.id()));
            return static_cast<int>(OperationSuccess);
        },
        true);
    if (result.error) {
        auto exchange = std::dynamic_pointer_cast<ews::exchange_error>(result.error);
        if (exchange && IsTemporaryCopyError(exchange->code())) {
            LogEWSLine(logger, "[Info] Will retry as following exchange-server-error occurred: " + EWSErrorText(*exchange));
            return AssetCopyResult(6, {});
        }
        if (exchange && exchange->code() == ews::response_code::ErrorMimeContentInvalid) {
            LogEWSLine(logger, "[Skipped] Exchange server can not process this item. It is safe to ignore.");
            return AssetCopyResult(1, {});
        }
        LogEWSLine(logger, "[Error] An unhanded error occurred while copying asset to ews-server.");
        AssetCopyResult failed(3, {});
        if (exchange)
            failed.detail = EWSErrorText(*exchange);
        return failed;
    }
    switch (result.code) {
    case OperationSuccess: return AssetCopyResult(0, {});
    case OperationCancelled: return AssetCopyResult(7, {});
    case OperationInterrupted: return AssetCopyResult(6, {});
    default: return AssetCopyResult(3, {});
    }
}

int EWSAssetFolder::DeleteAssetResult(const std::string& assetId, CancelPtr cancel, LoggerPtr logger)
{
    auto store = GetEWSStore();
    if (!store)
        return OperationFailed;
    const ews::item_id id(assetId, "");
    const EWSRequestResult result = store->RunServiceRequest(
        cancel, logger,
        [&id](EWSServicePtr service) {
            ews::delete_item(*service, id, ews::delete_type::hard_delete, ews::affected_task_occurrences::all_occurrences,
                             ews::send_meeting_cancellations::send_to_none);
            return static_cast<int>(OperationSuccess);
        },
        true);
    if (!result.error)
        return result.code;
    auto exchange = std::dynamic_pointer_cast<ews::exchange_error>(result.error);
    if (exchange && exchange->code() == ews::response_code::ErrorItemNotFound)
        return OperationSuccess;
    LogEWSLine(logger, exchange ? "[Error] Unhandled exchange-server-error while deleting asset from ews-folder."
                                : "[Error] Unhandled error while deleting asset from ews-folder.");
    return OperationFailed;
}

int EWSAssetFolder::DeleteAsset(const std::string& assetId, ProgressPtr, CancelPtr cancel, LoggerPtr logger)
{
    return DeleteAssetResult(assetId, std::move(cancel), std::move(logger));
}

}  // namespace DraveneMIMEEngineCommon
