// The listings behind DVDirectoryIterator, one per kind of storage.
#pragma once

#include <boost/filesystem/operations.hpp>
#include <memory>
#include <string>
#include <vector>

#include "streams/fs/CloudDrive.h"
#include "streams/fs/DirectoryIterator.h"
#include "streams/fs/FTPDrive.h"

namespace DVFileSystem {

class DVDirectoryIteratorContextFile : public DVDirectoryIteratorContext {
public:
    DVDirectoryIteratorContextFile(std::shared_ptr<DVPathTraitsFile> traits, const std::u16string& folder);
    DVDirectoryEntry Current() override;
    void Advance() override;

private:
    std::shared_ptr<DVPathTraitsFile> traits_;
    boost::filesystem::directory_iterator iterator_;
};

// Fetches the whole listing when made, with retries.
class DVDirectoryIteratorContextFTP : public DVDirectoryIteratorContext {
public:
    DVDirectoryIteratorContextFTP(std::shared_ptr<DVPathTraitsFTP> traits, std::u16string folder);
    DVDirectoryEntry Current() override;
    void Advance() override;

private:
    std::shared_ptr<DVPathTraitsFTP> traits_;
    std::u16string folder_;
    std::vector<FTPListEntry> entries_;
    size_t cursor_ = 0;
};

// Fetches one page at a time as the iteration advances.
class DVDirectoryIteratorContextCloud : public DVDirectoryIteratorContext {
public:
    DVDirectoryIteratorContextCloud(std::shared_ptr<DVPathTraitsCloud> traits, std::shared_ptr<CloudDriveFolder> folder);
    DVDirectoryEntry Current() override;
    void Advance() override;

private:
    void FetchPage();
    // Moves the cursor past entries that do not belong to the folder, loading further pages.
    void SkipForeignEntries();

    std::shared_ptr<DVPathTraitsCloud> traits_;
    std::shared_ptr<CloudDriveFolder> folder_;
    std::vector<std::shared_ptr<CloudDriveEntity>> entities_;
    size_t cursor_ = 0;
    std::string continuationToken_;
};

}  // namespace DVFileSystem
