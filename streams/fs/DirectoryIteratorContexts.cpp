/*
 * Supplies folder entries from three sources behind one Current and Advance pair. The local
 * context steps a Boost iterator, the FTP context holds a complete list made in its constructor,
 * and the cloud context holds one page and replaces it when the cursor runs off its end. Remote
 * entries are filtered before Current can return them, and failed remote listings are retried
 * before they end in an exception.
 */
#include "streams/fs/DirectoryIteratorContexts.h"

#include <chrono>
#include <stdexcept>

#include "core/log/GlobalLog.h"
#include "platform/HostPath.h"
#include "streams/fs/PathText.h"
#include "streams/fs/RetryWait.h"

namespace DVFileSystem {

using DraveneCommon::LogError;

namespace {

constexpr int kListingAttempts = 5;
constexpr const char* kListingFailed = "ListFolderContents : Unable to fetch contents after 5 retries";
// Pages in a row that bring no entry of the folder yet promise more; a server that keeps doing so
// is answered with a failure instead of an endless walk.
constexpr int kMaxEmptyPages = 1000;

bool IsSeparator(char16_t c)
{
    return c == u'/' || c == u'\\';
}

// A listed name must name one entry inside the folder: not the folder itself, not its parent,
// and not a path reaching elsewhere.
bool IsPlainEntryName(const std::u16string& name)
{
    if (name.empty() || name == u"." || name == u"..")
        return false;
    for (char16_t c : name) {
        // The backslash counts as well, because DVPath rewrites it to "/" for remote storages: a
        // single entry named "a\b" would otherwise turn into "b" inside a folder "a".
        if (IsSeparator(c) || c == 0)
            return false;
    }
    return true;
}

std::u16string WithoutTrailingSeparators(std::u16string text)
{
    // Keeps at least one character, so "/docs//" becomes "/docs" while the root "/" stays as it
    // is.
    while (text.size() > 1 && IsSeparator(text.back()))
        text.pop_back();
    return text;
}

}  // namespace

DVDirectoryIteratorContextFile::DVDirectoryIteratorContextFile(std::shared_ptr<DVPathTraitsFile> traits,
                                                               const std::u16string& folder)
    : traits_(std::move(traits)), iterator_(DVPlatform::ToHostPath(folder))
{
}

DVDirectoryEntry DVDirectoryIteratorContextFile::Current()
{
    if (iterator_ == boost::filesystem::directory_iterator())
        return {};
    DVDirectoryEntry entry;
    entry.path = DVPath(traits_, DVPlatform::FromHostPath(iterator_->path().string()));
    // status() follows symbolic links, so a link to a folder is reported as a folder.
    entry.isFolder = iterator_->status().type() == boost::filesystem::directory_file;
    return entry;
}

void DVDirectoryIteratorContextFile::Advance()
{
    // Incrementing a Boost end iterator is undefined, so calls past the end do nothing.
    if (iterator_ != boost::filesystem::directory_iterator())
        ++iterator_;
}

DVDirectoryIteratorContextFTP::DVDirectoryIteratorContextFTP(std::shared_ptr<DVPathTraitsFTP> traits,
                                                             std::u16string folder)
    : traits_(std::move(traits)), folder_(std::move(folder))
{
    for (int attempt = 0; attempt < kListingAttempts; ++attempt) {
        try {
            // Thrown inside the try block, so a missing drive takes the same route as a failed
            // listing: five attempts with a wait after each, then the general exception below. The
            // cause of a single attempt is not passed on.
            if (!traits_->drive)
                throw std::runtime_error("no FTP connection");
            auto listed = traits_->drive->ListContents(folder_);
            bool skipped = false;
            for (auto& entry : listed) {
                if (IsPlainEntryName(entry.name))
                    entries_.push_back(std::move(entry));
                else
                    skipped = true;
            }
            if (skipped)
                DV_LOG(LogError, "%s ERROR: DVDirectoryIterator - Skipped entries that name no item of the folder\n");
            cursor_ = 0;
            return;
        } catch (...) {
            RetryWait(std::chrono::seconds(1));
        }
    }
    throw std::runtime_error(kListingFailed);
}

DVDirectoryEntry DVDirectoryIteratorContextFTP::Current()
{
    if (cursor_ >= entries_.size())
        return {};
    std::u16string text = folder_;
    PathText::Join(text, entries_[cursor_].name);
    return {DVPath(traits_, std::move(text)), entries_[cursor_].isDirectory};
}

void DVDirectoryIteratorContextFTP::Advance()
{
    if (cursor_ < entries_.size())
        ++cursor_;
}

DVDirectoryIteratorContextCloud::DVDirectoryIteratorContextCloud(std::shared_ptr<DVPathTraitsCloud> traits,
                                                                 std::shared_ptr<CloudDriveFolder> folder)
    : traits_(std::move(traits)), folder_(std::move(folder))
{
    // The first page is requested directly because the token is still empty, and
    // SkipForeignEntries reads an empty token as the end of the listing.
    FetchPage();
    SkipForeignEntries();
}

void DVDirectoryIteratorContextCloud::FetchPage()
{
    const std::string token = continuationToken_;
    for (int attempt = 0; attempt < kListingAttempts; ++attempt) {
        // A failed request must not lose the place in the listing.
        continuationToken_ = token;
        DVCloudError code = CloudCallSuccess;
        // The new page replaces the old one, which is why the cursor goes back to 0 on success.
        entities_ = traits_->drive->ListEntities(folder_, continuationToken_, &code);
        if (code == CloudCallSuccess) {
            cursor_ = 0;
            return;
        }
        // Only a network failure or a timeout is worth another attempt; other codes give up at
        // once without waiting.
        if (code != CloudCallNetworkFailure && code != CloudCallTimedOut)
            break;
        RetryWait(std::chrono::seconds(1));
    }
    // Leaves an exhausted listing behind the exception: Current then returns an empty entry, and a
    // further Advance finds no token and requests nothing.
    entities_.clear();
    cursor_ = 0;
    continuationToken_.clear();
    throw std::runtime_error(kListingFailed);
}

void DVDirectoryIteratorContextCloud::SkipForeignEntries()
{
    const std::u16string folderPath = WithoutTrailingSeparators(folder_->path);
    int emptyPages = 0;
    for (;;) {
        while (cursor_ < entities_.size()) {
            const auto& entity = entities_[cursor_];
            if (entity) {
                const std::u16string path = WithoutTrailingSeparators(entity->path);
                const size_t cut = path.find_last_of(u"/\\");
                const std::u16string name = cut == std::u16string::npos ? std::u16string() : path.substr(cut + 1);
                // For the folder "/docs", the path "/docs/sub/" is trimmed to "/docs/sub" and
                // passes with the name "sub". "/docs/sub/b.txt" fails because its parent is
                // another folder, and "/" fails because its name is empty. Without the trimming, a
                // folder path ending in a separator would have an empty name and be lost.
                if (IsPlainEntryName(name) && PathText::Compare(PathText::Parent(path), folderPath) == 0)
                    return;
            }
            DV_LOG(LogError, "%s ERROR: DVDirectoryIterator - Skipped entries that name no item of the folder\n");
            ++cursor_;
        }
        if (continuationToken_.empty())
            return;
        // The count starts at 0 in each call, so one call loads at most 1000 further pages and
        // throws when it would need the 1001st. Finding a valid entry returns and thereby ends the
        // count.
        if (++emptyPages > kMaxEmptyPages)
            throw std::runtime_error(kListingFailed);
        FetchPage();
    }
}

DVDirectoryEntry DVDirectoryIteratorContextCloud::Current()
{
    if (cursor_ >= entities_.size())
        return {};
    // The entity is not null here: the constructor and Advance both finish with
    // SkipForeignEntries, which stops only on a valid entry or at the end.
    const auto& entity = entities_[cursor_];
    return {DVPath(traits_, entity->path), std::dynamic_pointer_cast<CloudDriveFolder>(entity) != nullptr};
}

void DVDirectoryIteratorContextCloud::Advance()
{
    if (cursor_ < entities_.size())
        ++cursor_;
    SkipForeignEntries();
}

}  // namespace DVFileSystem
