/*
 * Leads the user from a choice of mail source to an opened store with its folders ticked. The
 * chosen id opens a list page or a file dialog, whose answer goes through CreateSourceAndOpen to
 * StoreSelectionCompleted. From there a detached worker opens the store and replaces the progress
 * page with the folder page or a message. The steps share one dialog model and one view stack, so
 * page callbacks hold the workflow weakly while the worker holds it strongly. Continue on the
 * folder page ends the workflow and then hands the store to completionHandler.
 */
#include "ui/workflows/SourceSelectionWorkflow.h"

#include <QObject>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "assets/AssetFolder.h"
#include "assets/AssetStore.h"
#include "assets/StorageLocation.h"
#include "assets/factories/StoreFactories.h"
#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "core/text/UUID.h"
#include "core/threads/ThreadHelpers.h"
#include "platform/HostPath.h"
#include "platform/KnownFolders.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/engine/WarningTallyLogger.h"
#include "stores/archive/ArchiveAddressText.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "stores/localmail/AppleMailStoreHelper.h"
#include "ui/finder/StoreContentViewModel.h"
#include "ui/finder/StoreFolderInfo.h"
#include "ui/framework/IconPaths.h"
#include "ui/framework/MessageModels.h"
#include "ui/framework/SelectionViewModel.h"
#include "ui/framework/WrapperModels.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/FolderChoiceOpening.h"
#include "ui/workflows/MailClientProfiles.h"
#include "ui/workflows/OpenFailureLines.h"
#include "ui/workflows/ProgressViewModel.h"

namespace VMRAppCommon {

namespace fs = std::filesystem;

namespace {

using Status = DVWorkflowViewModel::WorkflowResultStatus;

constexpr char kSourceErrorIcon[] = "qrc:/Common/Resources/error_64.png";
constexpr char kSourceMessageView[] = "qrc:/SingleMessageView.qml";
constexpr char kSourceListView[] = "qrc:/ListSelectionView.qml";
constexpr char kSourceUnknownError[] = "Unknown error occurred.";
// Store type that can bring up the key prompt, needs a location id and has its folder contents
// loaded before the folder page is filled.
constexpr int kSourceArchiveCollection = 21;
// Stands for a type that could not be determined. It is still passed to CreateSourceStore, whose
// failure then produces the message.
constexpr int kSourceUnknownType = 255;
constexpr int kSourceMAPIProfile = 16;
// Result of a store's OpenStore. Together with the archive collection type it leads to the key
// prompt; for other types it is an ordinary failure.
constexpr int kSourceProtected = 5;
// Shares the value 4 with kSourceAppleMailUnreadable, but that one is a result of
// DetermineStoreType and this one of OpenStore, so the two are not interchangeable.
constexpr int kSourceUnreachable = 4;
// OpenPasswordProtectedStore returns the same 1 for a cancelled prompt, so both ways of cancelling
// take one path in OpenStore.
constexpr int kSourceOpenCancelled = 1;
constexpr int kSourceAppleMailUnreadable = 4;
// Folders with any of these attributes start unticked.
constexpr uint16_t kSourceUntickedAttributes = 0x349;

// The first field of a row is the id that SourceSelectionCompleted receives. A new row needs a
// branch there or an entry in kSourceMailFileKinds; without either, choosing it shows the unknown
// error.
std::vector<SelectionItemInfo> SourceKindRows()
{
    return {
        {"apple.mail", "qrc:/Common/Resources/envelope_64.png", "Apple Mail", "", false},
        {"microsoft.outlook", "qrc:/Common/Resources/other_email_64.png", "Microsoft Outlook", "", false},
        {"thunderbird.profile", "qrc:/Common/Resources/other_email_64.png", "Mozilla Thunderbird", "", false},
        {"postbox.profile", "qrc:/Common/Resources/other_email_64.png", "Postbox", "", false},
        {"microsoft.entourage.file", "qrc:/Common/Resources/archived_profile_64.png",
         "Microsoft Entourage Archive", "", false},
        {"mbox.file", "qrc:/Common/Resources/mbox_file_64.png", "MBOX Files", "", false},
        {"eml.file", "qrc:/Common/Resources/eml_file_64.png", "EML Files", "", false},
        {"orvane.vlm.file", "qrc:/Common/Resources/vlm_file_64.png", "VLM Archive", "", false},
    };
}

// One source that is picked as a folder of files. The id must match a row of SourceKindRows, and
// storeType also decides in CreateSourceAndOpen whether a failed creation is silent.
struct SourceMailFileKind {
    const char* id;
    const char* word;
    // An empty string means that no filter is set on the dialog.
    const char* filter;
    int storeType;
};

constexpr SourceMailFileKind kSourceMailFileKinds[] = {
    {"microsoft.entourage.file", "Entourage", "Microsoft Entourage Archive (*.rge)", 2},
    {"mbox.file", "MBox", "MBox File (*.mbox)", 6},
    {"eml.file", "EML", "", 7},
    {"orvane.vlm.file", "VLM", "Velmoor Archive (*.vlm)", kSourceArchiveCollection},
};

// Puts the application's name in place of each %app%: "your desired %app% profile" with "Outlook"
// gives "your desired Outlook profile".
std::string ReplaceAppWord(std::string text, const std::string& app)
{
    // The search resumes behind the inserted name, so a name that itself contained the marker
    // could not cause an endless loop.
    for (size_t at = text.find("%app%"); at != std::string::npos; at = text.find("%app%", at + app.size()))
        text.replace(at, 5, app);
    return text;
}

// Uses the overload that reports errors instead of throwing; a path that cannot be examined counts
// as absent.
bool PathExists(const fs::path& path)
{
    std::error_code error;
    return fs::exists(path, error);
}

std::string SourceUtf8(const std::u16string& text)
{
    return DraveneStringUtilities::UTF16ToUTF8(text);
}

}  // namespace

std::u16string SourceStoreDisplayPath(DraveneMIMEEngineCommon::IAssetStore& store)
{
    // Store paths are kept in the system's backslash form, which means nothing to a user here.
    return DVPlatform::ToUserPath(store.GetStorePath());
}

// Returns the name of the first subfolder that reads as an archive folder name, or an empty string
// if there is none or the folder cannot be listed. Directory order is unspecified, so with several
// matches which one is returned is not fixed.
std::string ArchiveCollectionLocationId(const std::u16string& hostFolder)
{
    // An error in opening or advancing the listing ends the loop instead of throwing.
    std::error_code error;
    for (fs::directory_iterator entry(fs::path(hostFolder), error), end; !error && entry != end;
         entry.increment(error)) {
        // A separate error code, so that one entry whose kind cannot be read is skipped without
        // ending the whole walk.
        std::error_code kind;
        if (!entry->is_directory(kind))
            continue;
        const std::string name = entry->path().filename().string();
        uint8_t uuid[16];
        // The parsed bytes are not used further: parsing serves as a check, and the name is
        // returned as it is written on disk.
        if (name.size() == 36 && ArchivedStorage::ParseArchiveFolderName(name, uuid))
            return name;
    }
    return {};
}

// Derives the store type from the file extension, ignoring case: "Mail.PST" becomes ".pst" and
// gives 10, "Mail.olm" gives 8, and "Mail.txt" or a name without an extension gives 255.
int OutlookFileStoreType(const std::u16string& hostPath)
{
    std::u16string extension = fs::path(hostPath).extension().u16string();
    // Folding A to Z is enough, since the extensions compared below are plain ASCII.
    for (auto& c : extension)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    if (extension == u".pst" || extension == u".ost")
        return 10;
    if (extension == u".olm")
        return 8;
    return kSourceUnknownType;
}

// Creates a usable workflow. The selection handler needs a weak pointer, which does not exist
// until a shared owner does, so it is set here and not in the constructor; a workflow constructed
// directly would not react to a choice on the source page.
std::shared_ptr<SourceSelectionWorkflow> SourceSelectionWorkflow::Make()
{
    auto workflow = std::make_shared<SourceSelectionWorkflow>();
    std::weak_ptr<SourceSelectionWorkflow> weak = workflow;
    // The page may outlive the workflow in QML.
    workflow->sourcePage_->SetSelectionHandler([weak](const std::string& id) {
        if (auto self = weak.lock())
            self->SourceSelectionCompleted(id);
    });
    return workflow;
}

SourceSelectionWorkflow::SourceSelectionWorkflow()
{
    workflowViewModel = MakeViewModel<DVWorkflowViewModel>();
    sourcePage_ = MakeViewModel<SelectionViewModel>(0, "", "");
    sourcePage_->SetTitle("Please select the source / format of your data:");
    sourcePage_->SetItems(SourceKindRows());
    sourcePage_->SetShowDescriptions(false);
    // The source page is shown inside the dialog wrapper, and it is the wrapper that goes on the
    // stack. Later steps reuse this one dialog model.
    fileDialogModel = MakeViewModel<DVFileDialogWrapperModel>("qrc:/IconSelectionView.qml", sourcePage_);
    workflowViewModel->PushView("qrc:/DVFileDialogWrapper.qml", fileDialogModel);
}

void SourceSelectionWorkflow::SourceSelectionCompleted(const std::string& id)
{
    // The store of an earlier choice closes with its page.
    storeContentModel.reset();
    // Clears the mark of an earlier Apple Mail choice: after going back from a mailbox archive and
    // picking MBOX files, the flags are 0 again.
    sourceProfileFlags = 0;
    if (id == "thunderbird.profile" || id == "postbox.profile")
        ShowMozillaProfiles(id);
    else if (id == "microsoft.outlook")
        ShowOutlookChoices(id);
    else if (id == "apple.mail")
        ShowAppleMailChoices(id);
    else if (std::any_of(std::begin(kSourceMailFileKinds), std::end(kSourceMailFileKinds),
                         [&](const SourceMailFileKind& kind) { return id == kind.id; }))
        ChooseMailFileFolder(id);
    else
        PushMessage(kSourceUnknownError);
}

// Lists the profiles found for Thunderbird or Postbox, followed by a row for browsing. Without a
// profile root, or if its list cannot be read, the browse row stands alone.
void SourceSelectionWorkflow::ShowMozillaProfiles(const std::string& id)
{
    const bool postbox = id == "postbox.profile";
    const std::string word = postbox ? "PostBox" : "Thunderbird";
    const int storeType = postbox ? 4 : 3;
    const std::u16string root = FindMozillaProfileRoot(postbox ? MozillaClient::Postbox : MozillaClient::Thunderbird,
                                                       DVPlatform::HomeFolder().u16string());
    DV_LOG(DraveneCommon::LogDiagnostic, "%s %s profile dir path is %s\n", word.c_str(), SourceUtf8(root).c_str());

    listPage_ = MakeViewModel<SelectionViewModel>(0, "", "");
    listPage_->SetTitle(ReplaceAppWord("Please select your desired %app% profile:", word));
    std::vector<SelectionItemInfo> rows;
    std::vector<DraveneMIMEEngineCommon::MozillaProfileEntry> profiles;
    if (!root.empty() && ReadMozillaProfiles(root, profiles)) {
        for (const auto& profile : profiles) {
            // A relative entry is resolved against the root: "Profiles/ab.default" under
            // "/home/u/client" becomes "/home/u/client/Profiles/ab.default". Other entries are
            // taken as full paths.
            const fs::path folder = profile.IsRelative ? fs::path(root) / profile.Path : fs::path(profile.Path);
            // The folder path doubles as the row id, so the handler below can open a chosen row
            // without looking the profile up again.
            rows.push_back({folder.string(), GetSourceTypeIconPath(storeType), profile.Name, "", false});
        }
    }
    rows.push_back({id + ".browse", "", "Browse profile folder", "", true});
    listPage_->SetItems(std::move(rows));
    listPage_->SetShowDescriptions(false);
    std::weak_ptr<SourceSelectionWorkflow> weak = weak_from_this();
    listPage_->SetSelectionHandler([weak, id, word, storeType](const std::string& row) {
        auto self = weak.lock();
        if (!self)
            return;
        // Any id but the browse row's is a folder path from the list above.
        if (row != id + ".browse") {
            self->CreateSourceAndOpen(DraveneStringUtilities::UTF8ToUTF16(row), storeType, "");
            return;
        }
        self->fileDialogModel->Reset();
        self->fileDialogModel->SetTitle("Open " + word + " profile");
        self->fileDialogModel->SetSelectFolder(true);
        // The workflow owns the dialog model that keeps this callback, so capturing self here
        // would keep the workflow alive through itself.
        self->fileDialogModel->SetAcceptedCallback([weak, storeType](const std::u16string& folder) {
            if (auto alive = weak.lock())
                alive->CreateSourceAndOpen(folder, storeType, "");
        });
        self->fileDialogModel->OpenDialog();
    });
    workflowViewModel->PushView(kSourceListView, listPage_);
}

// Offers an identity folder or a single file. Both rows reuse the shared dialog, resetting it
// first because one selects folders and the other files.
void SourceSelectionWorkflow::ShowOutlookChoices(const std::string& id)
{
    listPage_ = MakeViewModel<SelectionViewModel>(0, "", "");
    listPage_->SetTitle(ReplaceAppWord("Please select your desired %app% profile:", "Outlook"));
    // Outlook for Windows profiles are listed only where Outlook is usable; on this host the two
    // browse rows stand alone.
    std::vector<SelectionItemInfo> rows;
    rows.push_back({id + ".browse", "", "Browse identity folder", "", true});
    rows.push_back({id + ".browse.file", "", "Browse olm/pst/ost file", "", true});
    listPage_->SetItems(std::move(rows));
    listPage_->SetShowDescriptions(false);
    std::weak_ptr<SourceSelectionWorkflow> weak = weak_from_this();
    listPage_->SetSelectionHandler([weak, id](const std::string& row) {
        auto self = weak.lock();
        if (!self)
            return;
        auto& dialog = *self->fileDialogModel;
        if (row == id + ".browse") {
            dialog.Reset();
            dialog.SetTitle("Open Outlook Identity");
            dialog.SetSelectFolder(true);
            dialog.SetAcceptedCallback([weak](const std::u16string& folder) {
                if (auto alive = weak.lock()) {
                    // The two kinds of identity folder are told apart by content: type 37 if
                    // Data/Outlook.sqlite exists below the chosen folder, else type 9.
                    const int type = PathExists(fs::path(folder) / "Data" / "Outlook.sqlite") ? 37 : 9;
                    alive->CreateSourceAndOpen(folder, type, "");
                }
            });
            dialog.OpenDialog();
        } else if (row == id + ".browse.file") {
            dialog.Reset();
            dialog.SetTitle("Open Outlook file (.olm/.pst/.ost)");
            dialog.SetSelectFolder(false);
            dialog.SetFilter("Outlook File (*.ost *.pst *.olm)");
            dialog.SetAcceptedCallback([weak](const std::u16string& file) {
                // An unsuitable extension is not refused here: it yields 255 and goes on to
                // CreateSourceStore.
                if (auto alive = weak.lock())
                    alive->CreateSourceAndOpen(file, OutlookFileStoreType(file), "");
            });
            dialog.OpenDialog();
        } else {
            // Any other row id would be taken as the name of a MAPI profile, which
            // CreateSourceAndOpen leaves unconverted.
            self->CreateSourceAndOpen(DraveneStringUtilities::UTF8ToUTF16(row), kSourceMAPIProfile, "");
        }
    });
    workflowViewModel->PushView(kSourceListView, listPage_);
}

// Both rows open the same folder dialog, and the store type is then determined from the chosen
// folder, not from the row.
void SourceSelectionWorkflow::ShowAppleMailChoices(const std::string& id)
{
    listPage_ = MakeViewModel<SelectionViewModel>(0, "", "");
    listPage_->SetItems({{id + ".archive", "", "Browse Apple Mailbox Archive", "", true},
                         {id + ".folder", "", "Browse Apple Mail Database", "", true}});
    listPage_->SetShowDescriptions(false);
    std::weak_ptr<SourceSelectionWorkflow> weak = weak_from_this();
    listPage_->SetSelectionHandler([weak, id](const std::string& row) {
        auto self = weak.lock();
        if (!self)
            return;
        // Both ways may find the same kind of store: the way is kept for the profile's label.
        self->sourceProfileFlags = row == id + ".archive" ? uint64_t(ProfileSourceMailboxArchive) : 0;
        self->fileDialogModel->Reset();
        self->fileDialogModel->SetTitle("Open Apple Mail Archive/Database");
        self->fileDialogModel->SetSelectFolder(true);
        self->fileDialogModel->SetAcceptedCallback([weak](const std::u16string& folder) {
            auto alive = weak.lock();
            if (!alive)
                return;
            int type = kSourceUnknownType;
            // Only the unreadable result stops here. After another error the type goes on as it
            // stands, 255 if the call left it untouched, and the outcome is decided by
            // CreateSourceStore.
            const int error = DraveneMIMEEngineCommon::AppleMailStoreHelper::DetermineStoreType(
                DVPlatform::FromHostPath(SourceUtf8(folder)), nullptr, type);
            if (error == kSourceAppleMailUnreadable) {
                // The Mac's own advice names settings this host does not have.
                alive->PushMessage("Disk Access denied.\n\nPlease check that Velmoor may read the selected folder.");
                return;
            }
            // The host form of the path is passed on, because CreateSourceAndOpen does the
            // conversion itself.
            alive->CreateSourceAndOpen(folder, type, "");
        });
        self->fileDialogModel->OpenDialog();
    });
    workflowViewModel->PushView(kSourceListView, listPage_);
}

// Asks for the folder that holds the files of the chosen kind.
void SourceSelectionWorkflow::ChooseMailFileFolder(const std::string& id)
{
    // The result is used without a check against the end of the table: id must be one of its ids,
    // which SourceSelectionCompleted tests before calling.
    const SourceMailFileKind* kind = std::find_if(std::begin(kSourceMailFileKinds), std::end(kSourceMailFileKinds),
                                            [&](const SourceMailFileKind& one) { return id == one.id; });
    fileDialogModel->Reset();
    fileDialogModel->SetTitle(std::string("Open ") + kind->word + " file");
    if (*kind->filter != '\0')
        fileDialogModel->SetFilter(kind->filter);
    // A folder is selected even though the title speaks of a file.
    fileDialogModel->SetSelectFolder(true);
    std::weak_ptr<SourceSelectionWorkflow> weak = weak_from_this();
    const int type = kind->storeType;
    fileDialogModel->SetAcceptedCallback([weak, type](const std::u16string& folder) {
        // An archive collection is addressed by the name of its archive subfolder as well as by
        // its path; the other kinds pass an empty id. For a collection the id is also empty if no
        // subfolder matches.
        if (auto self = weak.lock())
            self->CreateSourceAndOpen(folder, type, type == kSourceArchiveCollection ? ArchiveCollectionLocationId(folder) : "");
    });
    fileDialogModel->OpenDialog();
}

// Shows an error page on top of the current one. Ok acts like the back button, and holds the stack
// weakly because the stack keeps the page.
void SourceSelectionWorkflow::PushMessage(const std::string& text)
{
    auto message = MakeViewModel<SingleMessageViewModel>(text, kSourceErrorIcon);
    std::weak_ptr<DVWorkflowViewModel> owner = workflowViewModel;
    message->SetAction("Ok", [owner] {
        if (auto model = owner.lock())
            model->handleBackClicked();
    });
    workflowViewModel->PushView(kSourceMessageView, message);
}

// The dialogs and list rows come together here. Makes a store with a single location at the given
// path and, if that works, starts opening it. The path must be in host form, except for a MAPI
// profile, where it is the profile's name.
void SourceSelectionWorkflow::CreateSourceAndOpen(const std::u16string& hostPath, int storeType,
                                                  const std::string& locationId)
{
    // A profile row names its MAPI profile, not a folder.
    const std::u16string path = storeType == kSourceMAPIProfile ? hostPath : DVPlatform::FromHostPath(SourceUtf8(hostPath));
    DraveneMIMEEngineCommon::LocationList locations {
        DraveneMIMEEngineCommon::MakeLocalStorageLocation(path, 0, 0, 0, locationId, 0)};
    std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase> store;
    // Starts as a failure, so that nothing but a result of 0 from the factory counts as success.
    int result = 2;
    try {
        result = DraveneMIMEEngineCommon::CreateSourceStore(storeType, u"Backup Source", Utilities::GetUUID(),
                                                           locations, u":memory:", store,
                                                           storeType == kSourceMAPIProfile ? 0 : 1, 20127);
    } catch (const std::exception& error) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: SourceSelectionWorkflow - unable to create the source - %s\n",
               error.what());
        result = 2;
    }
    if (result != 0 || !store) {
        // A folder of mail files that makes no store leaves the source page as it is.
        const bool mailFiles = std::any_of(std::begin(kSourceMailFileKinds), std::end(kSourceMailFileKinds),
                                           [&](const SourceMailFileKind& kind) { return kind.storeType == storeType; });
        // The test goes by store type: a failure for type 6 from the table returns silently, while
        // one for type 10, an Outlook file, shows the message.
        if (!mailFiles)
            PushMessage(kSourceUnknownError);
        return;
    }
    StoreSelectionCompleted(store);
}

// Puts up the progress page before the worker starts, because the worker replaces or pops that
// page when it is done.
void SourceSelectionWorkflow::StoreSelectionCompleted(const StorePtr& store)
{
    auto progress = MakeViewModel<ProgressViewModel>(true);
    progress->SetDetailText(u"Opening source, please wait ...");
    workflowViewModel->PushView("qrc:/ProgressView.qml", progress);
    // The worker holds the workflow: the key prompt and the folder page need it to the end.
    auto self = shared_from_this();
    DraveneCommon::RunDetached([self, store, progress] {
        // Exceptions are caught on the worker and turned into a page; otherwise the progress page
        // would remain with nothing left to replace it.
        try {
            self->OpenStore(store, progress);
        } catch (const std::exception& error) {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: SourceSelectionWorkflow - %s\n", error.what());
            auto message = MakeViewModel<SingleMessageViewModel>(
                "Failed to load content from source. Please retry or choose a different backup source.", kSourceErrorIcon);
            std::weak_ptr<DVWorkflowViewModel> owner = self->workflowViewModel;
            message->SetAction("Ok", [owner] {
                if (auto model = owner.lock())
                    model->handleBackClicked();
            });
            self->workflowViewModel->ReplaceView(kSourceMessageView, message);
        }
    });
}

// Runs on the worker and may block for as long as the key prompt is open. Each normal outcome
// deals with the progress page: folders or a failure message replace it, and a cancelled opening
// pops it.
void SourceSelectionWorkflow::OpenStore(const StorePtr& store, const std::shared_ptr<ProgressViewModel>& progress)
{
    // What the opening warns of (a file that is no mailbox, left out) is shown with the folders;
    // what it says of a failure, with the failure.
    auto said = std::make_shared<OpenFailureLines>();
    // The tally wraps the failure lines, so one logger passed to the store serves both uses: its
    // warnings go to the folder page, and the lines in said go into the failure text.
    auto warnings = std::make_shared<WarningTallyLogger>(said);
    // The first try is made without a key, which is how a protected collection is recognised.
    int result = store->OpenStore({}, progress, progress, warnings, false, false, nullptr, nullptr);
    // The prompt's result takes the place of the store's: 0 means the store has been opened with
    // the key and its folders can be shown, 1 is handled as a cancelled opening, and 2 ends in the
    // general failure message.
    if (result == kSourceProtected && store->GetStoreType() == kSourceArchiveCollection)
        result = OpenPasswordProtectedStore(store);
    if (result == 0) {
        std::vector<std::string> leftOut;
        for (const auto& line : warnings->GetWarnings())
            leftOut.push_back(SourceUtf8(line));
        ShowFolders(store, progress, leftOut);
        return;
    }
    // Popping the progress page returns the user to the page they came from, without a message.
    if (result == kSourceOpenCancelled) {
        workflowViewModel->PopView(progress);
        return;
    }
    // Result 4 gets the advice on connectivity; any other failure gets the general text with the
    // reasons collected during opening.
    auto message = MakeViewModel<SingleMessageViewModel>(
        result == kSourceUnreachable
            ? "Unable to load content from source. Please check internet connectivity and try again later."
            : said->WithReasons("Failed to load content from source. Please retry or choose a different backup source."),
        kSourceErrorIcon);
    std::weak_ptr<DVWorkflowViewModel> owner = workflowViewModel;
    message->SetAction("Ok", [owner] {
        if (auto model = owner.lock())
            model->handleBackClicked();
    });
    workflowViewModel->ReplaceView(kSourceMessageView, message);
}

// Builds the folder page for an opened store, still on the worker, and shows it once it is filled
// and ticked. The progress page stays up until then, with its text changed between the steps.
void SourceSelectionWorkflow::ShowFolders(const StorePtr& store, const std::shared_ptr<ProgressViewModel>& progress,
                                          const std::vector<std::string>& leftOut)
{
    // A collection's folder contents are loaded before the store is added to the page.
    if (store->GetStoreType() == kSourceArchiveCollection) {
        if (auto collection = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::ArchiveCollectionStore>(store))
            collection->LoadFolderContents();
    }
    const std::string title = SourceUtf8(SourceStoreDisplayPath(*store));
    auto content = MakeViewModel<StoreContentViewModel>(title, false);
    progress->SetDetailText(u"Loading folders, please wait ...");
    content->AddStore(store, title);
    progress->SetDetailText(u"Loading folder states, please wait ...");
    // A folder is ticked when it shares no bit with the mask: attributes 0x10 give 0x10 & 0x349 =
    // 0 and a tick, while 0x40 gives 0x40 and none. Entries without a folder pass the test as
    // well. This must follow AddStore, which supplies the entries.
    TickFolders(content, [](StoreFolderInfo* entry) {
        auto folder = entry->GetFolder();
        return !folder || (folder->GetAttributes() & kSourceUntickedAttributes) == 0;
    });
    content->SetDateFilterEnabled(true);
    content->SetLeftOut(leftOut);
    std::weak_ptr<SourceSelectionWorkflow> weak = weak_from_this();
    std::weak_ptr<DraveneMIMEEngineCommon::IAssetStore> weakStore = store;
    // The store is held weakly here, since the connection below already keeps it for the life of
    // the page. If the workflow or the store is gone, Continue does nothing.
    content->SetAction("Continue", [weak, weakStore] {
        auto self = weak.lock();
        auto opened = weakStore.lock();
        if (self && opened)
            self->ContinueWithStore(opened);
    });
    // The store stays open as long as its page: a later choice or the workflow's end closes it.
    QObject::connect(content.get(), &QObject::destroyed, [store] { store->CloseStore(nullptr, nullptr); });
    // Kept so that GetDateFilter and ForEachSourceFolder can read the user's choices after the
    // workflow has ended; SourceSelectionCompleted drops it when another source is chosen.
    storeContentModel = content;
    workflowViewModel->ReplaceView("qrc:/StoreContentView.qml", content);
}

// The workflow is ended before the handler runs, so whatever the handler starts finds this one
// completed. The handler is optional.
void SourceSelectionWorkflow::ContinueWithStore(const StorePtr& store)
{
    workflowViewModel->EndWorkflow(Status::Completed);
    if (completionHandler)
        completionHandler(store);
}

// Returns the date terms set on the folder page, or an empty list while no such page exists, for
// instance before a store has been opened or right after a new source was chosen.
std::vector<std::pair<std::string, std::string>> SourceSelectionWorkflow::GetDateFilter() const
{
    if (!storeContentModel)
        return {};
    return storeContentModel->GetDateFilterTerms();
}

// Visits the folders through the page, so their current ticks are seen. Without a folder page,
// visit is not called at all.
void SourceSelectionWorkflow::ForEachSourceFolder(const std::function<void(StoreFolderInfo*)>& visit) const
{
    if (storeContentModel)
        storeContentModel->IterateFoldersRecursive(visit);
}

}  // namespace VMRAppCommon
