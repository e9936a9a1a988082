#include "cloud/CloudRangeSink.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "core/log/GlobalLog.h"

namespace DraveneMIMEEngineCommon {

namespace {

std::string RangeSinkLower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool RangeSinkNumber(const std::string& text, size_t& at, uint64_t& value)
{
    const char* begin = text.data() + at;
    const char* end = text.data() + text.size();
    if (begin == end || !std::isdigit(static_cast<unsigned char>(*begin)))
        return false;
    auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc())
        return false;
    at = static_cast<size_t>(stop - text.data());
    return true;
}

}  // namespace

// Keeps the "Content-Range" value of the latest answer; a new status line starts a new answer
// (a 100 Continue or a redirect comes before the real one).
class CloudRangeSink::Headers : public DVDataStreamOut {
public:
    void Lock() override {}
    void Unlock() override {}
    uint64_t Write_UnLocked(const void* bytes, uint64_t count) override
    {
        std::string line(static_cast<const char*>(bytes), count);
        std::lock_guard<std::mutex> hold(lock_);
        if (line.rfind("HTTP/", 0) == 0) {
            contentRange_.clear();
        } else if (RangeSinkLower(line.substr(0, 14)) == "content-range:") {
            const size_t first = line.find_first_not_of(" \t", 14);
            const size_t last = line.find_last_not_of(" \t\r\n");
            contentRange_ = first == std::string::npos || last < first ? "" : line.substr(first, last + 1 - first);
        }
        return count;
    }
    bool Flush_UnLocked() override { return true; }
    std::string ContentRange() const
    {
        std::lock_guard<std::mutex> hold(lock_);
        return contentRange_;
    }

private:
    mutable std::mutex lock_;
    std::string contentRange_;
};

CloudRangeSink::CloudRangeSink(std::shared_ptr<DVDataStreamOut> sink, std::shared_ptr<CURL> handle, uint64_t first,
                               uint64_t last)
    : sink_(std::move(sink)), handle_(std::move(handle)), headers_(std::make_shared<Headers>()), first_(first), last_(last)
{
}

void CloudRangeSink::Lock()
{
    if (sink_)
        sink_->Lock();
}

void CloudRangeSink::Unlock()
{
    if (sink_)
        sink_->Unlock();
}

std::shared_ptr<DVDataStreamOut> CloudRangeSink::HeaderSink()
{
    return headers_;
}

bool CloudRangeSink::Refused() const
{
    std::lock_guard<std::mutex> hold(stateLock_);
    return refused_;
}

void CloudRangeSink::Rearm()
{
    std::lock_guard<std::mutex> hold(stateLock_);
    checked_ = false;
    refused_ = false;
}

bool CloudRangeSink::IsAskedRange(long status, const std::string& contentRange, uint64_t first, uint64_t last)
{
    if (status == 200)
        return first == 0 && last == kToEnd;
    if (status != 206)
        return false;
    // "bytes <first>-<last>/<size or *>"
    const std::string lower = RangeSinkLower(contentRange);
    if (lower.rfind("bytes ", 0) != 0)
        return false;
    size_t at = lower.find_first_not_of(' ', 6);
    if (at == std::string::npos)
        return false;
    uint64_t begin = 0, end = 0;
    if (!RangeSinkNumber(lower, at, begin) || at >= lower.size() || lower[at] != '-')
        return false;
    ++at;
    if (!RangeSinkNumber(lower, at, end) || at >= lower.size() || lower[at] != '/' || end < begin)
        return false;
    return begin == first && (last == kToEnd || end <= last);
}

uint64_t CloudRangeSink::Write_UnLocked(const void* bytes, uint64_t count)
{
    {
        std::lock_guard<std::mutex> hold(stateLock_);
        if (refused_)
            return 0;
        if (!checked_) {
            long status = 0;
            if (handle_)
                curl_easy_getinfo(handle_.get(), CURLINFO_RESPONSE_CODE, &status);
            const std::string range = headers_->ContentRange();
            if (!IsAskedRange(status, range, first_, last_)) {
                DV_LOG(DraveneCommon::LogError,
                       "%s ERROR: CloudRangeSink - Answer is not the asked range [status = %ld, range = %s, from = %llu]\n",
                       status, range.c_str(), static_cast<unsigned long long>(first_));
                refused_ = true;
                return 0;
            }
            checked_ = true;
        }
    }
    return sink_ ? sink_->Write_UnLocked(bytes, count) : 0;
}

bool CloudRangeSink::Flush_UnLocked()
{
    return sink_ ? sink_->Flush_UnLocked() : true;
}

}  // namespace DraveneMIMEEngineCommon
