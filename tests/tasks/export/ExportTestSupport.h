// Fixtures of the export tests: a backed-up source store whose folders list items of every kind
// (real e-mail parsed from bytes, contacts, events, tasks and notes that write real vCard and
// iCalendar text), with scripted fetch results, a missing iterator or a failing count; helpers to
// run an export into a real "Export Log Report.txt" and read it back. The export benchmark uses
// the source store too.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "assets/AssetBases.h"
#include "assets/AssetFolderBase.h"
#include "assets/AssetStoreBase.h"
#include "assets/mime/EMLEmailAsset.h"
#include "core/appinfo/IAppInfo.h"
#include "core/text/StringConversions.h"
#include "streams/log/DraveneLogger.h"
#include "core/threads/IProgressPresenter.h"
#include "tasks/export/ExportRun.h"
#include "tasks/export/OutputGeneralFormatStoreProvider.h"
#include "tests/support/SystemPath.h"
#include "tests/support/TempDir.h"

namespace VelmoorExportTest {

using namespace DraveneMIMEEngineCommon;
namespace fs = std::filesystem;
using VelmoorTest::SystemPath;

// What a shell command prints on its standard output.
inline std::string CommandOutput(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, got);
        pclose(pipe);
    }
    return output;
}

// Writes the file, making its folders first.
inline void WriteFileBytes(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// How often `part` occurs in `text`, not overlapping.
inline size_t CountOf(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// The values of one header field (as "Message-ID" or "Subject") of every message the output
// files of the folder hold, sorted and joined by spaces, as Python's readers and pypff find them:
// .eml files, mbox files and PST files (from a message's header lines; without them, the subject
// from its property).
inline std::string HeaderValuesIn(const fs::path& folder, const std::string& header)
{
    const std::string script =
        "import email, mailbox, os, re, sys\n"
        "field = sys.argv[2]\n"
        "values = []\n"
        "for top, _, files in os.walk(sys.argv[1]):\n"
        "    for name in files:\n"
        "        path = os.path.join(top, name)\n"
        "        if name.endswith('.eml'):\n"
        "            values.append(email.message_from_binary_file(open(path, 'rb'))[field])\n"
        "        elif name.endswith('.mbox') or name == 'mbox':\n"
        "            values += [m[field] for m in mailbox.mbox(path)]\n"
        "        elif name.endswith('.pst'):\n"
        "            import pypff\n"
        "            pst = pypff.file(); pst.open(path)\n"
        "            def walk(f):\n"
        "                for i in range(f.number_of_sub_messages):\n"
        "                    message = f.get_sub_message(i)\n"
        "                    h = message.transport_headers or ''\n"
        "                    m = re.search(r'^' + re.escape(field) + r':[ \\t]*([^\\r\\n]*)', h, re.I | re.M)\n"
        "                    if not m and field.lower() == 'subject':\n"
        "                        values.append(message.subject or '')\n"
        "                    else:\n"
        "                        values.append(m.group(1).strip() if m else '')\n"
        "                for i in range(f.number_of_sub_folders):\n"
        "                    walk(f.get_sub_folder(i))\n"
        "            walk(pst.get_root_folder())\n"
        "print(' '.join(sorted(str(v) for v in values)))\n";
    const fs::path scriptPath = folder.parent_path() / "header-values.py";
    std::ofstream(scriptPath) << script;
    std::string out = CommandOutput("/usr/bin/python3 '" + scriptPath.string() + "' '" + folder.string() + "' '" +
                                    header + "' 2>&1");
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

inline std::string MailBytes(const std::string& subject, const std::string& messageId,
                             const std::string& date = "Tue, 15 Dec 2020 14:05:09 +0100")
{
    return "From: Ann Example <ann@example.org>\r\nTo: bob@example.org\r\nSubject: " + subject +
           "\r\nDate: " + date + "\r\nMessage-ID: <" + messageId +
           ">\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nBody of " + subject + "\r\n";
}

inline std::shared_ptr<IAsset> Mail(const std::string& subject, const std::string& messageId)
{
    const std::string bytes = MailBytes(subject, messageId);
    return std::make_shared<EMLEmailAsset>(std::make_shared<std::vector<uint8_t>>(bytes.begin(), bytes.end()), 0);
}

class TestContact : public ContactAssetBase {
public:
    explicit TestContact(const std::string& name)
        : name_(name)
    {
        displayName = u"Contact: " + DraveneStringUtilities::UTF8ToWide(name);
        fileNameStem = DraveneStringUtilities::UTF8ToWide(name);
        assetId = "contact-" + name;
    }
    uint64_t GetSize() override { return 100; }
    int ConvertToVCF(std::ostream& out, int, CancelPtr, LoggerPtr) override
    {
        out << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" << name_ << "\r\nN:" << name_ << ";;;;\r\nEMAIL:" << name_
            << "@example.org\r\nEND:VCARD\r\n";
        return 0;
    }
    int ConvertToPSTContact(pstsdk::message&, PSTContextPtr, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToMAPIMessage(IMessage*, IMAPISession*, CancelPtr, LoggerPtr) override { return 2; }

private:
    std::string name_;
};

inline std::string CalendarText(const std::string& component, const std::string& summary)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Velmoor test//EN\r\nBEGIN:" + component + "\r\nUID:" + summary +
           "@example.org\r\nDTSTAMP:20201215T140509Z\r\nDTSTART:20201216T090000Z\r\nSUMMARY:" + summary +
           "\r\nEND:" + component + "\r\nEND:VCALENDAR\r\n";
}

class TestEvent : public CalendarAssetBase {
public:
    explicit TestEvent(const std::string& summary) : summary_(summary)
    {
        displayName = u"Calendar Event: " + DraveneStringUtilities::UTF8ToWide(summary);
        fileNameStem = DraveneStringUtilities::UTF8ToWide(summary);
        assetId = "event-" + summary;
    }
    uint64_t GetSize() override { return 100; }
    int ConvertToICS(std::ostream& out, int, bool, CancelPtr, LoggerPtr) override
    {
        out << CalendarText("VEVENT", summary_);
        return 0;
    }
    int ConvertToPSTAppointment(pstsdk::message&, PSTContextPtr, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToMAPIMessage(IMessage*, IMAPISession*, CancelPtr, LoggerPtr) override { return 2; }

private:
    std::string summary_;
};

class TestTask : public TaskAssetBase {
public:
    explicit TestTask(const std::string& summary) : summary_(summary)
    {
        displayName = u"Task: " + DraveneStringUtilities::UTF8ToWide(summary);
        fileNameStem = DraveneStringUtilities::UTF8ToWide(summary);
    }
    uint64_t GetSize() override { return 100; }
    int ConvertToICS(std::ostream& out, int, bool, CancelPtr, LoggerPtr) override
    {
        out << CalendarText("VTODO", summary_);
        return 0;
    }
    int ConvertToPSTTask(pstsdk::message&, PSTContextPtr, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToMAPITask(IMessage*, IMAPISession*, CancelPtr, LoggerPtr) override { return 2; }

private:
    std::string summary_;
};

class TestNote : public NoteAssetBase {
public:
    explicit TestNote(const std::string& text) : text_(text)
    {
        displayName = u"Note: " + DraveneStringUtilities::UTF8ToWide(text);
        fileNameStem = DraveneStringUtilities::UTF8ToWide(text);
    }
    uint64_t GetSize() override { return text_.size(); }
    int ConvertToXML(std::ostream&, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToPlainText(std::ostream& out, CancelPtr, LoggerPtr) override
    {
        out << text_;
        return 1;  // the note interface answers non-zero for a written text
    }
    int ConvertToPSTNote(pstsdk::message&, PSTContextPtr, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToMAPINote(IMessage*, IMAPISession*, CancelPtr, LoggerPtr) override { return 2; }

private:
    std::string text_;
};

// An item of any kind without a typed interface (a journal entry or an unknown item, or a mail
// item that offers no mail content).
class BareItem : public IAsset {
public:
    BareItem(int kind, std::u16string name) : kind_(kind), name_(std::move(name)) {}
    std::u16string GetDisplayName() override { return name_; }
    std::u16string GetSourcePath() override { return name_; }
    int GetAssetType() override { return kind_; }
    uint64_t GetSize() override { return 1; }
    int ConvertToXML(std::ostream&, CancelPtr, LoggerPtr) override { return 2; }

private:
    int kind_;
    std::u16string name_;
};

class SourceQueryResult : public IAssetQueryResult {
public:
    SourceQueryResult(std::shared_ptr<IAsset> asset, std::string id, int status, int kind)
        : asset_(std::move(asset)), id_(std::move(id)), status_(status), kind_(kind)
    {
    }
    std::shared_ptr<IAsset> GetAsset() override { return asset_; }
    std::string GetAssetId() override { return id_; }
    uint64_t GetProgressUnits() override { return 1; }
    int GetResultKind() override { return kind_; }
    int GetStatusCode() override { return status_; }

private:
    std::shared_ptr<IAsset> asset_;
    std::string id_;
    int status_;
    int kind_;
};

struct SourceEntry {
    std::shared_ptr<IAsset> asset;
    // The fetch result the query result reports (4: the item is not available).
    int status = 0;
    int kind = AssetQueryResultNew;
};

class SourceFolder : public AssetFolderBase {
public:
    SourceFolder(const std::u16string& name, std::weak_ptr<IAssetStore> store, std::weak_ptr<AssetFolderBase> parent)
        : AssetFolderBase(name, u"", std::move(store), std::move(parent), false)
    {
        folderType = FolderTypeMail;
    }
    std::shared_ptr<SourceFolder> Child(const std::u16string& name)
    {
        auto child = std::make_shared<SourceFolder>(name, GetStore(), std::static_pointer_cast<AssetFolderBase>(shared_from_this()));
        AddSubFolder(child);
        return child;
    }
    SourceFolder& Add(std::shared_ptr<IAsset> asset, int status = 0, int kind = AssetQueryResultNew)
    {
        entries.push_back({std::move(asset), status, kind});
        return *this;
    }

    std::shared_ptr<IAssetIterator> GetAssetIterator(int, ProgressPtr, CancelPtr, LoggerPtr) override;
    // A store's top folder (type 9), which folder mapping does not reproduce.
    void MakeTopFolder() { folderType = FolderTypeRoot; }

    std::vector<SourceEntry> entries;
    bool noIterator = false;
    bool countFails = false;
    // The walk tells its units of progress but no item count (an MBOX file read whole).
    bool unitsOnly = false;
    bool throwOnIterator = false;
};

class SourceIterator : public IAssetIterator {
public:
    explicit SourceIterator(std::shared_ptr<SourceFolder> folder) : folder_(std::move(folder)) {}
    int Initialize() override { return 0; }
    bool IsEqual(const IAssetIterator&) const override { return false; }
    std::shared_ptr<IAssetQueryResult> Dereference() override
    {
        const auto& entry = folder_->entries[index_];
        return std::make_shared<SourceQueryResult>(entry.asset, "id-" + std::to_string(index_), entry.status,
                                                   entry.kind);
    }
    void Increment() override { ++index_; }
    bool HasCurrent() override { return index_ < folder_->entries.size(); }
    int GetTotalCount(uint64_t* count) override
    {
        if (folder_->countFails || folder_->unitsOnly)
            return 2;
        *count = folder_->entries.size() - index_;
        return 0;
    }
    int GetUnitCount(uint64_t* count) override
    {
        if (!folder_->unitsOnly)
            return GetTotalCount(count);
        *count = folder_->entries.size() - index_;
        return 0;
    }
    AssetMetaInfo GetMetaInfo() override { return {}; }

private:
    std::shared_ptr<SourceFolder> folder_;
    size_t index_ = 0;
};

inline std::shared_ptr<IAssetIterator> SourceFolder::GetAssetIterator(int, ProgressPtr, CancelPtr, LoggerPtr)
{
    if (throwOnIterator)
        throw std::runtime_error("the backup index is damaged");
    if (noIterator)
        return nullptr;
    return std::make_shared<SourceIterator>(std::static_pointer_cast<SourceFolder>(shared_from_this()));
}

// A backed-up store: its path is shown in the report; its root's children are the folders.
class SourceStore : public AssetStoreBase {
public:
    SourceStore(const std::u16string& path, const std::u16string& name) : AssetStoreBase(path, name, 99, u"") {}
    static std::shared_ptr<SourceStore> Make(const std::u16string& path, const std::u16string& name)
    {
        auto store = std::make_shared<SourceStore>(path, name);
        auto root = std::make_shared<SourceFolder>(u"", store, std::weak_ptr<AssetFolderBase>());
        root->MakeTopFolder();
        store->SetRootFolder(root);
        store->root = root;
        return store;
    }
    bool SupportsContentType(int) override { return true; }
    std::shared_ptr<SourceFolder> Folder(const std::u16string& name) { return root->Child(name); }
    std::shared_ptr<SourceFolder> root;
};

// A store that can never be opened (a category store on a drive that went away).
class UnopenableStore : public AssetStoreBase {
public:
    UnopenableStore() : AssetStoreBase(u"\\gone", u"gone", 98, u"") {}
    int OpenStore(const FolderIdSet&, ProgressPtr, CancelPtr, LoggerPtr, bool, bool, StoreKey,
                  std::shared_ptr<RSAEncryption>) override
    {
        ++opens;
        return 2;
    }
    bool SupportsContentType(int) override { return true; }
    int opens = 0;
};

// The general-format provider whose store for one item kind cannot be opened.
class ProviderWithUnopenableKind : public OutputGeneralFormatStoreProvider {
public:
    ProviderWithUnopenableKind(const fs::path& out, int32_t formatCode, int failingKind)
        : OutputGeneralFormatStoreProvider(SystemPath(out), formatCode, {3, 4, 5}, {3, 4, 5}, false),
          failingKind_(failingKind)
    {
    }
    std::shared_ptr<UnopenableStore> failing = std::make_shared<UnopenableStore>();

protected:
    std::shared_ptr<IAssetStoreMutable> MakeCategoryStore(int assetType, const std::u16string& path) const override
    {
        if (assetType == failingKind_)
            return failing;
        return OutputGeneralFormatStoreProvider::MakeCategoryStore(assetType, path);
    }

private:
    int failingKind_;
};

// Takes the progress calls and shows nothing.
class SilentProgress : public DraveneCommon::IProgressPresenter {
public:
    void BeginProgress() override {}
    void EndProgress() override {}
    void SetItemCount(int64_t) override {}
    void SetTotal(int64_t) override {}
    void AddProgress(int64_t) override {}
    void SetProgressText(std::u16string text) override { overall = std::move(text); }
    void SetSecondaryText(std::u16string) override {}
    void SetDetailText(std::u16string) override {}
    void SetStatusText(std::u16string) override {}
    std::u16string overall;
};

class FixedAppInfo : public VMRAppCommon::IAppInfo {
public:
    explicit FixedAppInfo(std::string supportEmail = "support@velmoor.example") : supportEmail_(std::move(supportEmail)) {}
    std::string GetProductName() const override { return "Velmoor"; }
    std::string GetWebAddress() const override { return "https://velmoor.example"; }
    std::string GetVersionString() const override { return "2.0"; }
    uint32_t GetBuildNumber() const override { return 1; }
    std::u16string GetAppDataFolder() const override { return u""; }
    time_t GetBuildDate() const override { return 0; }
    std::string GetSupportEmail() const override { return supportEmail_; }

private:
    std::string supportEmail_;
};

// One export run into a real report file; the report's lines (CR LF split, time lines cut to
// their fixed part) are kept.
struct ExportRunOutcome {
    ExportResult result;
    std::string report;  // the file's bytes after the byte-order mark
};

inline ExportRunOutcome RunIntoReport(const fs::path& outputFolder, std::shared_ptr<IOutputStoreProvider> provider,
                                      const std::vector<std::shared_ptr<IAssetFolder>>& folders,
                                      bool keepFolderStructure = true, ExportOptions options = {},
                                      CancelPtr cancel = nullptr)
{
    // A test that installed an information of its own (another support address) keeps it.
    if (!std::dynamic_pointer_cast<FixedAppInfo>(VMRAppCommon::GetAppInfo()))
        VMRAppCommon::SetAppInfo(std::make_shared<FixedAppInfo>());
    const fs::path reportPath = outputFolder / "Export Log Report.txt";
    auto logger = std::make_shared<DraveneLogger>(SystemPath(reportPath), false, 0);
    ExportRunOutcome outcome;
    int64_t counter = 0;
    if (options.totalFolderCount == 0)
        options.totalFolderCount = static_cast<int64_t>(folders.size());
    RunExport(options, outcome.result, std::make_shared<SilentProgress>(), folders, logger, cancel, provider, 0,
              keepFolderStructure, counter);
    provider->CloseOutputStores(nullptr, nullptr);
    std::ifstream in(reportPath, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    outcome.report = bytes.str();
    if (outcome.report.rfind("\xEF\xBB\xBF", 0) == 0)
        outcome.report.erase(0, 3);
    // The start and end times vary: keep the fixed part of their lines.
    for (const char* label : {"Export process began at: ", "Export process ended at: "}) {
        const auto at = outcome.report.find(label);
        if (at != std::string::npos) {
            const auto start = at + std::string(label).size();
            outcome.report.replace(start, outcome.report.find("\r\n", start) - start, "<time>");
        }
    }
    return outcome;
}

}  // namespace VelmoorExportTest
