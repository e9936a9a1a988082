// Fixtures of the Apple Mail store tests: ".emlx" files, folder trees printed as text, the items
// of a full pass, and a cancel token that trips after a number of questions.
#pragma once

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/AssetFolder.h"
#include "assets/AssetIterator.h"
#include "assets/AssetQueryResults.h"
#include "assets/AssetStore.h"
#include "core/text/StringConversions.h"
#include "core/threads/ICancelable.h"
#include "tests/stores/localmail/LocalMailTestSupport.h"

namespace VelmoorAppleMailTest {

using namespace DraveneMIMEEngineCommon;
using VelmoorLocalMailTest::Sys;
using VelmoorLocalMailTest::WriteBytes;

// The subject also goes into the Message-ID and the body, so messages with different subjects
// differ in all three places.
inline std::string MessageText(const std::string& subject)
{
    return "From: a@example.com\nSubject: " + subject + "\nMessage-ID: <" + subject + "@x>\n\nbody " + subject + "\n";
}

// The count covers the message's bytes alone, neither its own line nor the property list after it.
// For the subject "one" the message is 63 bytes, so the file starts with "63" and a newline.
inline std::string EmlxBytes(const std::string& subject)
{
    const std::string message = MessageText(subject);
    return std::to_string(message.size()) + "\n" + message +
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>flags</key>"
           "<integer>0</integer></dict></plist>\n";
}

inline void WriteEmlx(const std::filesystem::path& path, const std::string& subject)
{
    WriteBytes(path, EmlxBytes(subject));
}

inline void Mkdir(const std::filesystem::path& path)
{
    std::filesystem::create_directories(path);
}

// "name|count" for every folder below the root, names joined with "/", depth first in the order
// the folders keep their children, then sorted.
inline void DumpFolder(const std::shared_ptr<IAssetFolder>& folder, const std::string& prefix,
                       std::vector<std::string>& lines)
{
    for (const auto& child : folder->GetSubFolders()) {
        const std::string name = prefix + DraveneStringUtilities::WideToUTF8(child->GetName());
        lines.push_back(name + "|" + std::to_string(child->GetAssetCount()));
        DumpFolder(child, name + "/", lines);
    }
}

// The root's own name is not printed, and a store without a root gives an empty list.
inline std::vector<std::string> Tree(IAssetStore& store)
{
    std::vector<std::string> lines;
    if (auto root = store.GetRootFolder(0))
        DumpFolder(root, "", lines);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Expected lists go through the same byte-wise sort as Tree, because the order is easy to get
// wrong by hand: "Both.mbox/Messages|1" comes before "Both.mbox|0", as "/" sorts below "|".
inline std::vector<std::string> Sorted(std::vector<std::string> lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The subjects of one full pass over a folder, sorted.
inline std::vector<std::string> PassSubjects(const std::shared_ptr<IAssetFolder>& folder, int kind = 0)
{
    std::vector<std::string> subjects;
    auto it = folder->GetAssetIterator(kind, nullptr, nullptr, nullptr);
    // No iterator, a failed Initialize and a folder without items all give the same empty list; a
    // test that must tell them apart has to ask the iterator itself.
    if (!it || it->Initialize() != 0)
        return subjects;
    for (; it->IsValid(); it->Increment()) {
        auto result = it->Dereference();
        auto email = std::dynamic_pointer_cast<IEmailAsset>(result ? result->GetAsset() : nullptr);
        // An item without an e-mail asset still adds a "-", so it shows up in the comparison
        // instead of vanishing.
        subjects.push_back(email ? DraveneStringUtilities::WideToUTF8(email->GetSubject()) : std::string("-"));
    }
    std::sort(subjects.begin(), subjects.end());
    return subjects;
}

// Goes down one name at a time: "Local/Inbox" looks up "Local", moves start to 6, then looks up
// "Inbox" and stops. A name not found as a null folder ends the walk, and null is returned.
inline std::shared_ptr<IAssetFolder> FindFolder(const std::shared_ptr<IAssetFolder>& from, const std::string& path)
{
    std::shared_ptr<IAssetFolder> folder = from;
    size_t start = 0;
    while (folder && start <= path.size()) {
        const size_t slash = path.find('/', start);
        const std::string name = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        folder = folder->GetSubFolderByName(DraveneStringUtilities::UTF8ToWide(name));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return folder;
}

// Reports cancelled from the n-th question on.
class CountingCancel : public DraveneCommon::ICancelable {
public:
    explicit CountingCancel(int after) : left_(after) {}
    // fetch_sub returns the value before the subtraction, so a start of 2 answers false, false,
    // then true from there on, and a start of 0 answers true at once. The atomic step gives each
    // question its own number even when threads ask together.
    bool IsCancelled() override { return left_.fetch_sub(1) <= 0; }
    void Cancel() override { left_ = 0; }

private:
    std::atomic<int> left_;
};

}  // namespace VelmoorAppleMailTest
