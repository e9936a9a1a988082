// The task item over one iCalendar file of a tasks folder: it holds the file's bytes and size
// and converts to nothing.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

#include "assets/AssetBases.h"

namespace DraveneMIMEEngineCommon {

class ICSTaskAsset : public TaskAssetBase {
public:
    // Reads the file read-only; a file that cannot be read gives an empty item whose
    // GetReadResult is 2.
    ICSTaskAsset(const std::u16string& path, int flag);

    // Write nothing and answer 2.
    int ConvertToICS(std::ostream& output, int option, bool flag, CancelPtr cancel, LoggerPtr logger) override;
    int ConvertToPSTTask(pstsdk::message& target, PSTContextPtr context, CancelPtr cancel, LoggerPtr logger) override;
    int ConvertToXML(std::ostream& output, CancelPtr cancel, LoggerPtr logger) override;
    // Throws "ICSTaskAsset::ConvertToMAPITask : Not implemented.".
    int ConvertToMAPITask(IMessage* target, IMAPISession* session, CancelPtr cancel, LoggerPtr logger) override;
    uint64_t GetSize() override { return size_; }

    int GetReadResult() const { return readResult_; }
    std::string GetContent() const { return content_.str(); }

private:
    std::stringstream content_;
    uint64_t size_ = 0;
    int readResult_ = 0;
};

}  // namespace DraveneMIMEEngineCommon
