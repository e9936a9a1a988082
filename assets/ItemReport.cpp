#include "assets/ItemReport.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "assets/AssetFolder.h"
#include "core/text/StringConversions.h"
#include "platform/HostPath.h"

namespace DraveneMIMEEngineCommon {

namespace {

thread_local std::string lastReadFailure;

// The lines of a display name, without their line ends.
std::vector<std::u16string> Lines(const std::u16string& text)
{
    std::vector<std::u16string> lines;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find(u'\n', at);
        if (end == std::u16string::npos)
            end = text.size();
        std::u16string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == u'\r')
            line.pop_back();
        lines.push_back(std::move(line));
        at = end + 1;
    }
    return lines;
}

bool TakeField(const std::u16string& line, const std::u16string& label, std::u16string& field)
{
    if (line.compare(0, label.size(), label) != 0)
        return false;
    if (field.empty())
        field = line.substr(label.size());
    return true;
}

}  // namespace

ItemSummary SummaryOfAsset(IAsset& asset)
{
    ItemSummary summary;
    const auto lines = Lines(asset.GetDisplayName());
    bool labelled = false;
    for (const auto& line : lines) {
        labelled |= TakeField(line, u"Subject : ", summary.subject);
        labelled |= TakeField(line, u"From : ", summary.sender);
        labelled |= TakeField(line, u"Date : ", summary.date) || TakeField(line, u"Start Date : ", summary.date);
    }
    if (!labelled && !lines.empty())
        summary.subject = lines.front();
    return summary;
}

ItemSummary SummaryOfItem(const std::shared_ptr<IAssetFolder>& folder, const std::string& itemId,
                          const std::shared_ptr<IAsset>& asset)
{
    ItemSummary summary;
    if (asset)
        summary = SummaryOfAsset(*asset);
    if (const auto* source = dynamic_cast<const IItemSourceFile*>(asset.get())) {
        summary.file = DVPlatform::ToUserPath(source->SourceFile());
        if (std::u16string subject = source->ReportSubject(); !subject.empty())
            summary.subject = std::move(subject);
    }
    if (summary.Empty() && !itemId.empty())
        if (auto* records = dynamic_cast<IItemSummarySource*>(folder.get()))
            records->SummarizeItem(itemId, summary);
    return summary;
}

std::u16string NamedItemLines(const std::u16string& folder, const ItemSummary& summary)
{
    std::u16string text = u"Folder: " + folder;
    if (summary.Empty()) {
        text += u"\nSubject, date and sender: not known";
    } else {
        text += u"\nSubject: " + (summary.subject.empty() ? std::u16string(u"(no subject)") : summary.subject);
        if (!summary.date.empty())
            text += u"\nDate: " + summary.date;
        if (!summary.sender.empty())
            text += u"\nFrom: " + summary.sender;
    }
    if (!summary.file.empty())
        text += u"\nFile: " + summary.file;
    return text;
}

std::u16string FailedItemText(const std::u16string& outcome, const std::u16string& folder, const ItemSummary& summary)
{
    return outcome + u"\n" + NamedItemLines(folder, summary);
}

std::u16string GoneFolderLine(const std::u16string& tag, const std::u16string& folder, const std::u16string& what)
{
    return tag + u" Folder " + folder + u": " + what;
}

std::u16string FoldersLeftOutLine(size_t count)
{
    const bool one = count == 1;
    return u"[Error] " + DraveneStringUtilities::UTF8ToWide(std::to_string(count)) + (one ? u" folder" : u" folders") +
           u" of the source could not be read and " + (one ? u"is" : u"are") + u" left out with " +
           (one ? u"its" : u"their") + u" items (details above).";
}

namespace {

bool PathOnDisk(const std::u16string& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::exists(DVPlatform::ToHostPath(path), error);
}

}  // namespace

SourcePresence::SourcePresence(std::u16string path) : path_(std::move(path)), watched_(PathOnDisk(path_)) {}

bool SourcePresence::Gone() const
{
    return watched_ && !PathOnDisk(path_);
}

void NoteItemReadFailure(const std::string& reason)
{
    lastReadFailure = reason;
}

std::string TakeItemReadFailure()
{
    return std::exchange(lastReadFailure, std::string());
}

}  // namespace DraveneMIMEEngineCommon
