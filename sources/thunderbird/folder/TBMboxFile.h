// The open mbox file of a folder, read at offsets, with the starts of the folder's messages
// (worked out once per opening) that bound each message's window.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sources/thunderbird/folder/TBMessageWindow.h"

namespace DraveneMIMEEngineCommon {

class DVFileData;

class TBMboxFile : public ITBMessageSource {
public:
    // Opened without keeping others (the mail client) from using the file.
    explicit TBMboxFile(const std::u16string& path);
    ~TBMboxFile() override;

    bool IsOpen() const { return size_ != 0 || opened_; }
    uint64_t Size() override { return size_; }
    uint64_t ReadAt(uint64_t offset, void* buffer, uint64_t count) override;

    // Resolves and keeps the message starts of the candidates, sorted.
    void SetKnownStarts(const std::vector<TBMessageCandidates>& candidates);
    bool HasKnownStarts() const { return startsKnown_; }
    // The first known start after `start`, or the file size.
    uint64_t LimitAfter(uint64_t start) const;

private:
    // Messages are mostly read in file order: reads are served from one window of the file.
    static constexpr uint64_t kWindowSize = 256 * 1024;
    uint64_t ReadFile(uint64_t offset, void* buffer, uint64_t count);

    std::shared_ptr<DVFileData> file_;
    std::vector<uint8_t> window_;
    uint64_t windowStart_ = 0;
    uint64_t size_ = 0;
    bool opened_ = false;
    bool startsKnown_ = false;
    std::vector<uint64_t> starts_;
};

}  // namespace DraveneMIMEEngineCommon
