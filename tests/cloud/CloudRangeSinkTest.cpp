/*
 * Checks, as a table, which HTTP status and Content-Range pairs count as the answer to a requested
 * byte range.
 */
#include <gtest/gtest.h>

#include "cloud/CloudRangeSink.h"

using DraveneMIMEEngineCommon::CloudRangeSink;

// A ranged download takes only the answer it asked for: libcurl would put a whole file (200) or
// another range at the offset of the asked one.
TEST(CloudRangeSink, TakesOnlyTheAskedRange)
{
    // As the last byte, kToEnd leaves the end open, so only the start has to match: 1000-1999
    // answers a request from 1000 on. With a fixed end both must match, so 0-999 is refused for
    // 0-499. A 200 fits only the request for everything from 0. The total may be "*" but may not
    // be left out.
    constexpr uint64_t kEnd = CloudRangeSink::kToEnd;
    struct {
        long status;
        const char* contentRange;
        uint64_t first;
        uint64_t last;
        bool taken;
    } const cases[] = {
        {200, "", 0, kEnd, true},
        {200, "", 1000, kEnd, false},
        {200, "", 0, 499, false},
        {206, "bytes 0-499/1000", 0, 499, true},
        {206, "bytes 0-999/1000", 0, kEnd, true},
        {206, "bytes 1000-1999/5000", 1000, kEnd, true},
        {206, "Bytes 1000-1999/*", 1000, kEnd, true},
        {206, "bytes 1001-1999/5000", 1000, kEnd, false},
        {206, "bytes 0-1999/5000", 1000, kEnd, false},
        {206, "bytes 0-999/1000", 0, 499, false},
        {206, "", 1000, kEnd, false},
        {206, "bytes */5000", 1000, kEnd, false},
        {206, "bytes 1000-999/5000", 1000, kEnd, false},
        {206, "bytes 1000-1999", 1000, kEnd, false},
        {206, "bytes -1000-1999/5000", 1000, kEnd, false},
        {416, "bytes */5000", 6000, kEnd, false},
        {0, "", 0, kEnd, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CloudRangeSink::IsAskedRange(c.status, c.contentRange, c.first, c.last), c.taken)
            << c.status << " [" << c.contentRange << "] " << c.first;
}
