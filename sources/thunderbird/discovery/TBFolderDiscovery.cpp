#include "sources/thunderbird/discovery/TBFolderDiscovery.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "assets/mime/MessageTextHelpers.h"
#include "core/log/GlobalLog.h"
#include "core/threads/ICancelable.h"
#include "core/threads/IProgressPresenter.h"
#include "sources/thunderbird/discovery/FolderCache.h"
#include "sources/thunderbird/discovery/TBProfileSettings.h"
#include "sources/thunderbird/folder/TBMorkFolder.h"
#include "sources/thunderbird/store/TBAssetStore.h"
#include "sources/thunderbird/store/TBPathText.h"
#include "sources/thunderbird/store/TBStoreTables.h"

namespace DraveneMIMEEngineCommon {

namespace {

namespace fs = std::filesystem;
using namespace TBStoreTables;

bool Exists(const fs::path& path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

uint16_t AttributeForFlags(int32_t flags)
{
    const uint32_t bits = static_cast<uint32_t>(flags);
    if (bits & 0x100)
        return 256;
    if (bits & 0x1000)
        return 2;
    if (bits & 0x200)
        return 128;
    if (bits & 0x400)
        return 8;
    if (bits & 0x40000000)
        return 64;
    if (bits & 0x1000000)
        return 512;
    return 0;
}

std::string SettingsText(const std::map<std::string, std::string>& values)
{
    std::string text;
    for (const auto& [name, value] : values)
        text += name + ": '" + value + "'\n\t";
    if (text.size() >= 2)
        text.resize(text.size() - 2);
    return text;
}

std::u16string Normal(const fs::path& path)
{
    return TBPathText::LexicallyNormal(path.u16string());
}

bool SamePathNoCase(const fs::path& a, const fs::path& b)
{
    return TBPathText::EqualsNoCase(Normal(a), Normal(b));
}

}  // namespace

std::shared_ptr<TBMorkFolder> ExactTBSubFolder(const std::shared_ptr<TBMorkFolder>& parent, const std::u16string& name)
{
    for (const auto& child : parent->GetSubFolders())
        if (auto folder = std::dynamic_pointer_cast<TBMorkFolder>(child); folder && folder->GetName() == name)
            return folder;
    return nullptr;
}

TBFolderDiscovery::TBFolderDiscovery(TBAssetStore& store, ProgressPtr progress, CancelPtr cancel, LoggerPtr logger)
    : store_(store), progress_(std::move(progress)), cancel_(std::move(cancel)), logger_(std::move(logger))
{
}

std::shared_ptr<TBMorkFolder> TBFolderDiscovery::MakeFolder(const std::shared_ptr<TBMorkFolder>& parent,
                                                            const std::u16string& mboxPath, std::u16string name,
                                                            int kind, bool link)
{
    if (parent->FindSubFolderMutableByName(name))
        name = parent->MakeUniqueSubFolderName(name, nullptr, nullptr);
    auto folder = std::make_shared<TBMorkFolder>(mboxPath, name, std::weak_ptr<IAssetStore>(store_.shared_from_this()),
                                                 parent, store_.database, kind);
    folder->RefreshProperties();
    if (link)
        parent->AddSubFolder(folder);
    return folder;
}

int TBFolderDiscovery::Run()
{
    auto root = std::make_shared<TBMorkFolder>(u"", u"Store Root", std::weak_ptr<IAssetStore>(store_.shared_from_this()),
                                               std::weak_ptr<AssetFolderBase>(), store_.database, KindRoot);
    const fs::path profile(store_.storePath);
    // Settings without a folder cache (a newer client's empty "panacea.dat") are still a profile:
    // its mail directories are walked.
    const bool hasSettings = Exists(profile / "prefs.js");
    const bool settings = hasSettings && HasFolderCache(profile);
    int result = 0;
    if (settings) {
        try {
            result = SettingsRoute(root);
        } catch (const std::exception& error) {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: TBAssetStore::PrepareFolders - Exception encountered [%s]\n",
                   error.what());
            return 2;
        } catch (...) {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: TBAssetStore::PrepareFolders - Unknown exception encountered\n");
            return 2;
        }
        if (result < 0)
            return 2;
    } else {
        if (!store_.allowDirectoryScan && !hasSettings)
            return 2;
        ScanRoute(root);
    }
    store_.SetRootFolder(root);
    return result;
}

void TBFolderDiscovery::ScanRoute(const std::shared_ptr<TBMorkFolder>& root)
{
    const fs::path profile(store_.storePath);
    for (const auto& [directory, kind] : {std::pair<const char*, int>{"ImapMail", KindIMAP}, {"Mail", KindLocal}}) {
        auto top = MakeFolder(root, (profile / directory).u16string(), u"", kind, false);
        ScanMailDirectory(profile / directory, top, kind, 0);
        root->AddSubFolder(top);
    }
}

bool TBFolderDiscovery::ScanMailDirectory(const fs::path& directory, const std::shared_ptr<TBMorkFolder>& parent,
                                          int kind, int depth)
{
    if (progress_)
        progress_->SetDetailText(directory.u16string());
    bool result = false;
    if (depth >= TBAssetStore::kMaxScanDepth) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: TBAssetStore - mail directory nested too deep, not walked: %s\n",
               directory.string().c_str());
        return false;
    }
    std::vector<fs::directory_entry> entries;
    std::error_code error;
    fs::directory_iterator it(directory, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error))
        entries.push_back(*it);
    if (error) {
        if (error != std::errc::no_such_file_or_directory)
            DV_LOG(DraveneCommon::LogError, "%s ERROR: TBAssetStore - mail directory cannot be read: %s (%s)\n",
                   directory.string().c_str(), error.message().c_str());
    }
    // A fixed order keeps folder names (and so folder ids) the same from run to run.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    for (const auto& entry : entries) {
        if (cancel_ && cancel_->IsCancelled())
            return result;
        const fs::path path = entry.path();
        const std::u16string fileName = path.filename().u16string();
        if (fileName.empty() || fileName[0] == u'.')
            continue;
        std::error_code statusError;
        const fs::file_status linkStatus = fs::symlink_status(path, statusError);
        if (statusError)
            continue;
        bool isDirectory = fs::is_directory(linkStatus);
        if (fs::is_symlink(linkStatus)) {
            // Links are never walked into: they can loop. A link to a file is read as a file.
            if (fs::is_directory(fs::status(path, statusError)) || statusError)
                continue;
            isDirectory = false;
        }
        const std::u16string extension = path.extension().u16string();
        const bool sbd = isDirectory && TBPathText::EqualsNoCase(extension, std::u16string(u".sbd"));
        const bool summary = !isDirectory && extension == u".msf";
        const std::u16string name = (sbd || summary) ? path.stem().u16string() : fileName;

        auto folder = ExactTBSubFolder(parent, name);
        bool isNew = false;
        bool found = false;
        if (!folder) {
            folder = MakeFolder(parent, (directory / name).u16string(), name, kind, false);
            isNew = true;
            found = Exists(fs::path(folder->GetSummaryPath()));
        }
        if (isDirectory && (extension == u".sbd" || !fs::is_directory(path / "cur", statusError))) {
            found = ScanMailDirectory(path, folder, kind, depth + 1);
        } else if (extension != u".msf") {
            fs::path children = path;
            children += ".sbd";
            if (Exists(children) && !fs::is_symlink(fs::symlink_status(children, statusError)))
                ScanMailDirectory(children, folder, kind, depth + 1);
            found = !isDirectory && IsMBOXFile(path.u16string());
        }
        if (found) {
            if (isNew)
                parent->AddSubFolder(folder);
            result = true;
        }
    }
    return result;
}

fs::path TBFolderDiscovery::SummaryPathOf(const std::string& key, bool atRecordedLocation) const
{
    std::u16string summary = TBPathText::Wide(key);
    if (!atRecordedLocation)
        summary = store_.RebaseProfilePath(summary);
    // "." and ".." are resolved before the path is matched to an account, so a key cannot
    // climb out of the account's directory.
    return fs::path(TBPathText::LexicallyNormal(summary));
}

void TBFolderDiscovery::AddAccounts(const TBProfileSettings& settings, const std::shared_ptr<TBMorkFolder>& root)
{
    const fs::path profile(TBPathText::LexicallyNormal(store_.storePath));
    for (const auto& [id, values] : settings.servers) {
        auto setting = [&values = values](const char* name) -> const std::string* {
            auto found = values.find(name);
            return found == values.end() ? nullptr : &found->second;
        };
        if (const std::string* group = setting("group"); group && TBPathText::EqualsNoCase(*group, std::string("true")))
            continue;
        fs::path absolute;
        if (const std::string* directory = setting("directory"); directory && !directory->empty())
            absolute = Normal(fs::path(TBPathText::Wide(*directory)));
        fs::path relative;
        if (const std::string* directoryRel = setting("directory-rel")) {
            if (directoryRel->size() < 7)
                throw std::runtime_error("directory-rel value too short: " + *directoryRel);
            fs::path tail(TBPathText::Wide(directoryRel->substr(7)));
            relative = Normal(profile / tail.relative_path());
            // A profile-relative directory stays inside the profile.
            if (!TBPathText::IsWithin(relative.u16string(), profile.u16string())) {
                DV_LOG(DraveneCommon::LogError,
                       "%s ERROR: TBAssetStore::PrepareFolders - directory outside the profile refused: %s\n",
                       directoryRel->c_str());
                relative.clear();
            }
        }
        if (absolute.empty() && relative.empty()) {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: Unable to determine path for the following account:\n\t%s\n",
                   SettingsText(values).c_str());
            continue;
        }
        int kind = KindLocal;
        if (const std::string* type = setting("type")) {
            if (TBPathText::EqualsNoCase(*type, std::string("imap")))
                kind = KindIMAP;
            else if (TBPathText::EqualsNoCase(*type, std::string("pop3")))
                kind = KindPOP3;
        }
        const fs::path mboxPath = (!absolute.empty() && Exists(absolute)) ? absolute : relative;
        const std::string* name = setting("name");
        auto account = MakeFolder(root, mboxPath.u16string(), name ? TBPathText::Wide(*name) : std::u16string(), kind,
                                  true);
        if (!absolute.empty())
            accountFolders_[absolute] = account;
        if (!relative.empty() && !SamePathNoCase(relative, absolute))
            accountFolders_[relative] = account;
    }
}

int TBFolderDiscovery::SettingsRoute(const std::shared_ptr<TBMorkFolder>& root)
{
    const fs::path profile(store_.storePath);
    const TBProfileSettings settings = ReadTBProfileSettings((profile / "prefs.js").u16string());
    std::string recorded = RecordedProfileDirectory(settings);
    std::u16string recordedWide = TBPathText::Wide(recorded);
    if (recordedWide.empty()) {
        // Profile-relative settings alone: the profile is where the store was pointed.
        if (!HasProfileRelativeDirectory(settings))
            return -1;
        recordedWide = store_.storePath;
    }
    store_.recordedProfileDirectory = recordedWide;
    auto trimmed = [](std::u16string text) {
        while (text.size() > 1 && (text.back() == u'/' || text.back() == u'\\'))
            text.pop_back();
        return text;
    };
    const bool atRecordedLocation = TBPathText::EqualsNoCase(trimmed(recordedWide), trimmed(store_.storePath));

    accountFolders_.clear();
    AddAccounts(settings, root);

    int result = 0;
    std::vector<FolderCacheRecord> records;
    if (Exists(profile / "folderCache.json")) {
        records = ReadFolderCacheJSON((profile / "folderCache.json").u16string());
    } else {
        const std::string panacea = (profile / "panacea.dat").string();
        try {
            records = ReadPanaceaFolders((profile / "panacea.dat").u16string());
        } catch (const std::exception& error) {
            DV_LOG(DraveneCommon::LogError,
                   "%s ERROR: TBAssetStore::PrepareFolders - Unhandled exception on MorkDB '%s' : %s\n",
                   panacea.c_str(), error.what());
            result = 2;
        } catch (...) {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: TBAssetStore::PrepareFolders - Unknown exception on MorkDB %s\n",
                   panacea.c_str());
            return -1;
        }
    }

    auto& displayNames = store_.folderDisplayNames;
    displayNames.clear();
    for (const auto& record : records) {
        bool hasText = false;
        const std::string display = FolderCacheDisplayName(record, &hasText);
        if (!hasText || record.key.empty())
            continue;
        const fs::path summary = SummaryPathOf(record.key, atRecordedLocation);
        fs::path mbox = summary;
        fs::path sbd = summary;
        if (summary.extension() == ".msf") {
            mbox.replace_extension();
            sbd.replace_extension(".sbd");
        }
        if (Exists(mbox) || Exists(sbd) || record.flags != 0)
            displayNames[summary.string()] = display;
    }

    for (const auto& record : records) {
        if (record.key.empty())
            continue;
        fs::path summary = SummaryPathOf(record.key, atRecordedLocation);
        if (!displayNames.count(summary.string()))
            continue;
        std::shared_ptr<TBMorkFolder> account;
        fs::path accountDirectory;
        for (const auto& [directory, folder] : accountFolders_) {
            if (TBPathText::IsWithin(summary.u16string(), directory.u16string())) {
                accountDirectory = directory;
                account = folder;
                break;
            }
        }
        if (!account) {
            DV_LOG(DraveneCommon::LogDiagnostic,
                   "%s TBAssetStore::PrepareFolders - Unable to determine account for folder '%s'\n",
                   summary.string().c_str());
            continue;
        }
        const uint32_t flags = static_cast<uint32_t>(record.flags);
        if ((flags & 0x8000000) != 0 && (flags & 0x80000) == 0)
            continue;
        const uint16_t attribute = AttributeForFlags(record.flags);
        const fs::path accountMbox(account->GetMboxPath());
        if (!SamePathNoCase(accountMbox, accountDirectory) && !Exists(summary)) {
            const fs::path below = summary.lexically_relative(accountDirectory);
            if (!below.empty() && below.native().rfind("..", 0) != 0) {
                summary = Normal(accountMbox / below);
                accountDirectory = accountMbox;
            }
        }
        if (Exists(summary) && !SamePathNoCase(summary, accountDirectory)) {
            auto folder = FindOrCreateCacheFolder(account, summary, accountDirectory, 0);
            if (folder)
                folder->SetAttributes(attribute, cancel_, logger_);
        }
    }
    return result;
}

std::shared_ptr<TBMorkFolder> TBFolderDiscovery::FindOrCreateCacheFolder(const std::shared_ptr<TBMorkFolder>& account,
                                                                         const fs::path& summary,
                                                                         const fs::path& accountDirectory, int depth)
{
    if (depth >= TBAssetStore::kMaxScanDepth)
        return nullptr;
    const fs::path parentDirectory = summary.parent_path();
    fs::path accountSbd = accountDirectory;
    accountSbd += ".sbd";
    std::shared_ptr<TBMorkFolder> parent;
    if (parentDirectory.empty() || SamePathNoCase(parentDirectory, accountDirectory) ||
        SamePathNoCase(parentDirectory, accountSbd) ||
        !TBPathText::IsWithin(parentDirectory.u16string(), accountDirectory.u16string())) {
        parent = account;
    } else {
        fs::path parentSummary = parentDirectory;
        parentSummary.replace_extension(".msf");
        parent = FindOrCreateCacheFolder(account, parentSummary, accountDirectory, depth + 1);
        if (!parent)
            return nullptr;
    }
    std::u16string name = TBPathText::Wide(store_.folderDisplayNames[summary.string()]);
    if (name.empty())
        name = summary.stem().u16string();
    if (auto existing = ExactTBSubFolder(parent, name))
        return existing;
    fs::path mbox = summary;
    mbox.replace_extension();
    // Built under its real parent, so its id (and its state row) is its own from the start.
    return MakeFolder(parent, mbox.u16string(), name, account->GetServerKind(), true);
}

int TBAssetStore::PrepareFolders(const FolderIdSet&, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                 std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                 std::shared_ptr<DraveneCommon::ILogger> logger)
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    TBFolderDiscovery discovery(*this, std::move(progress), std::move(cancel), std::move(logger));
    return discovery.Run();
}

}  // namespace DraveneMIMEEngineCommon
