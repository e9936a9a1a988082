#include "streams/OStreamBuf.h"

#include <cstdio>

namespace DraveneMIMEEngineCommon {

DVOStreamBuf::DVOStreamBuf(std::shared_ptr<DVDataStreamOut> target) : target_(MakeLockedData(std::move(target))) {}

DVOStreamBuf::~DVOStreamBuf()
{
    if (!failed_)
        WriteBuffer();
}

bool DVOStreamBuf::WriteBuffer()
{
    if (count_ == 0)
        return true;
    const uint64_t written = WriteToStreamHandle(target_, buffer_, count_);
    const bool complete = written == count_;
    count_ = 0;
    if (!complete) {
        failed_ = true;
        std::fputs("ERROR: DVOStreamBuf failiure, buffer underrun.\n", stderr);
    }
    return complete;
}

DVOStreamBuf::int_type DVOStreamBuf::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return c;
    // Once output was lost, nothing after it may look written.
    if (failed_)
        return traits_type::eof();
    if (count_ == kBufferSize && !WriteBuffer())
        return traits_type::eof();
    buffer_[count_++] = traits_type::to_char_type(c);
    return c;
}

}  // namespace DraveneMIMEEngineCommon
