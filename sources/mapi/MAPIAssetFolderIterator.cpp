#include "sources/mapi/MAPIAssetFolderIterator.h"

#include <vector>

#include "assets/AssetQueryResults.h"
#include "core/log/GlobalLog.h"
#include "core/text/HexAndUrl.h"
#include "core/threads/ICancelable.h"
#include "sources/mapi/MAPIAssetFolder.h"
#include "sources/mapi/MAPIAssetStore.h"
#include "sources/mapi/MAPIAssets.h"
#include "sources/mapi/MAPIPropValues.h"
#include "sources/mapi/MAPITags.h"

namespace DraveneMIMEEngineCommon {

namespace mapilisting {

constexpr ULONG PR_LONGTERM_ENTRYID_FROM_TABLE = 0x66700102;
constexpr ULONG PR_LAST_MODIFICATION_TIME = 0x30080040;
constexpr ULONG MSGFLAG_ASSOCIATED = 0x40;
constexpr LONG kBatchRows = 10000;

enum Column { LongTermId, Modified, MessageClass, Flags, EntryId, ColumnCount };

bool Cancelled(const CancelPtr& cancel)
{
    return cancel && cancel->IsCancelled();
}

const SBinary* BinaryCell(const SPropValue& cell, ULONG tag)
{
    if (cell.ulPropTag != tag || (cell.Value.bin.cb != 0 && !cell.Value.bin.lpb) || cell.Value.bin.cb == 0)
        return nullptr;
    return &cell.Value.bin;
}

}  // namespace mapilisting

int MAPIAssetTypeOfFolderKind(int folderKind)
{
    switch (folderKind) {
    case FolderTypeCalendar: return AssetTypeCalendarEvent;
    case FolderTypeContacts: return AssetTypeContact;
    case FolderTypeJournal: return AssetTypeJournal;
    case FolderTypeMail: return AssetTypeEmail;
    case FolderTypeNotes: return AssetTypeNote;
    case FolderTypeTasks: return AssetTypeTask;
    default: return AssetTypeUnknown;
    }
}

MAPIAssetFolderIterator::MAPIAssetFolderIterator(ProgressPtr progress, CancelPtr cancel, LoggerPtr logger,
                                                 std::shared_ptr<MAPIAssetFolder> folder, int mode)
    : progress_(std::move(progress)), cancel_(std::move(cancel)), logger_(std::move(logger)),
      folder_(std::move(folder)), mode_(mode)
{
}

int MAPIAssetFolderIterator::Initialize()
{
    using namespace mapilisting;
    if (initialized_)
        return 0;
    if (!folder_ || !folder_->GetMAPIFolder() || folder_->SkipsItems()) {
        initialized_ = true;
        return 0;
    }
    if (Cancelled(cancel_))
        return 1;
    MAPIObjectPtr<IMAPITable> table;
    if (FAILED(folder_->GetMAPIFolder()->GetContentsTable(MAPI_UNICODE, table.Receive())) || !table)
        return 2;
    const SizedPropTagArray<ColumnCount> columns {
        ColumnCount, {PR_LONGTERM_ENTRYID_FROM_TABLE, PR_LAST_MODIFICATION_TIME, PR_MESSAGE_CLASS_W, PR_MESSAGE_FLAGS,
                      PR_ENTRYID}};
    if (FAILED(table->SetColumns(columns.get(), 0)))
        return 2;
    table_ = std::move(table);
    rows_.reset();
    next_ = 0;
    hasCurrent_ = Advance();
    if (Cancelled(cancel_)) {
        table_.reset();
        hasCurrent_ = false;
        return 1;
    }
    initialized_ = true;
    return 0;
}

bool MAPIAssetFolderIterator::Advance()
{
    using namespace mapilisting;
    current_.clear();
    while (table_) {
        if (Cancelled(cancel_))
            return false;
        if (!rows_ || next_ >= rows_->cRows) {
            rows_.reset();
            next_ = 0;
            if (FAILED(table_->QueryRows(kBatchRows, 0, rows_.Receive())) || !rows_) {
                DV_LOG(DraveneCommon::LogError, "%s ERROR: MAPIAssetFolderIterator - the contents table could not be read.\n");
                rows_.reset();
                table_.reset();
                return false;
            }
            if (rows_->cRows == 0) {
                rows_.reset();
                table_.reset();
                return false;
            }
        }
        const SRow& row = rows_->aRow[next_++];
        if (row.cValues < ColumnCount || !row.lpProps)
            continue;
        const SPropValue* cells = row.lpProps;
        if (cells[Flags].ulPropTag == PR_MESSAGE_FLAGS && (cells[Flags].Value.ul & MSGFLAG_ASSOCIATED))
            continue;
        const SBinary* entryId = BinaryCell(cells[LongTermId], PR_LONGTERM_ENTRYID_FROM_TABLE);
        if (!entryId)
            entryId = BinaryCell(cells[EntryId], PR_ENTRYID);
        if (!entryId)
            continue;
        current_ = MAPIBytesToHex(*entryId);
        return true;
    }
    return false;
}

std::shared_ptr<IAssetQueryResult> MAPIAssetFolderIterator::Dereference()
{
    if (!initialized_ || !hasCurrent_)
        return std::make_shared<NewAssetQueryResult>(nullptr, 0, std::string(), 2);
    std::vector<uint8_t> bytes;
    DraveneStringUtilities::HexToBytes(current_, bytes);
    IMAPIFolder* container = folder_->GetMAPIFolder();
    HRESULT opened = MAPI_E_CALL_FAILED;
    IMessage* message = nullptr;
    RunOnMAPIQueue([&] {
        ULONG type = 0;
        IUnknown* object = nullptr;
        opened = container->OpenEntry(static_cast<ULONG>(bytes.size()), reinterpret_cast<const ENTRYID*>(bytes.data()),
                                      nullptr, MAPI_BEST_ACCESS, &type, &object);
        if (SUCCEEDED(opened) && object) {
            void* asMessage = nullptr;
            if (FAILED(object->QueryInterface(IID_IMessage, &asMessage)) || !asMessage)
                opened = MAPI_E_INTERFACE_NOT_SUPPORTED;
            else
                message = static_cast<IMessage*>(asMessage);
        } else if (SUCCEEDED(opened)) {
            opened = MAPI_E_CALL_FAILED;
        }
        if (object)
            object->Release();
    });
    if (opened == MAPI_E_INVALID_ENTRYID || opened == MAPI_E_NOT_FOUND)
        return std::make_shared<DeletedAssetQueryResult>(1, current_, 0);
    if (FAILED(opened) || !message)
        return std::make_shared<NewAssetQueryResult>(nullptr, 1, std::string(), 2);
    std::weak_ptr<MAPIAssetStore> store = std::dynamic_pointer_cast<MAPIAssetStore>(folder_->GetStore());
    std::shared_ptr<IAsset> asset;
    switch (folder_->GetFolderType()) {
    case FolderTypeContacts: asset = std::make_shared<MAPIContactAsset>(message, store); break;
    case FolderTypeCalendar: asset = std::make_shared<MAPICalendarAsset>(message, store); break;
    default: asset = std::make_shared<MAPIEmailAsset>(message, store); break;
    }
    return std::make_shared<NewAssetQueryResult>(asset, 1, current_, 0);
}

void MAPIAssetFolderIterator::Increment()
{
    if (!initialized_ || !hasCurrent_)
        return;
    hasCurrent_ = Advance();
}

int MAPIAssetFolderIterator::GetTotalCount(uint64_t* count)
{
    if (count)
        *count = folder_ && !folder_->SkipsItems() ? folder_->GetAssetCount() : 0;
    return 0;
}

IAssetIterator::AssetMetaInfo MAPIAssetFolderIterator::GetMetaInfo()
{
    AssetMetaInfo info;
    if (!initialized_ || !hasCurrent_)
        return info;
    info.itemId = current_;
    info.folderId = folder_->GetFolderId();
    info.assetType = MAPIAssetTypeOfFolderKind(folder_->GetFolderType());
    info.index = -1;
    return info;
}

}  // namespace DraveneMIMEEngineCommon
