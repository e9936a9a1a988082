// The list values of a record: record lists (attachments, attendees) and recipient lists.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/log/GlobalLog.h"
#include "sources/olk/OLKWrappedData.h"

namespace olkintp {

// Element types are constructed from the window of one element.
template <class T>
std::vector<std::shared_ptr<T>> ReadOLKRecordList(const OLKWrappedDataPtr& data)
{
    std::vector<std::shared_ptr<T>> records;
    if (!data || !data->handle)
        return records;
    const uint64_t size = data->Size();
    data->Seek(0, DraveneMIMEEngineCommon::DVSeekBegin);
    uint32_t count = 0;
    OLKStreamReadUInt32(*data, count);
    // In 64 bits: a count near 2^31 must not wrap into a small table of lengths.
    if (count == 0 || 4 + 2 * uint64_t(count) > size)
        return records;
    std::vector<uint16_t> lengths(count);
    for (auto& length : lengths)
        OLKStreamReadUInt16(*data, length);
    uint64_t position = 4 + 2 * uint64_t(count);
    for (const uint16_t length : lengths) {
        if (size < position + length) {
            DV_LOG(DraveneCommon::LogError,
                   "%s ERROR: Mismatching data encountered in a record, skipping rest of the data.\n");
            break;
        }
        records.push_back(std::make_shared<T>(MakeOLKSubData(*data, position, length)));
        position += length;
    }
    return records;
}

// Entries are windows after each entry's 16-bit length. A damaged entry ends the list; the entries
// read before it are kept.
std::vector<OLKWrappedDataPtr> ReadOLKRecipientEntries(const OLKWrappedDataPtr& data);

template <class MailAddress>
std::vector<std::shared_ptr<MailAddress>> ReadOLKRecipientList(const OLKWrappedDataPtr& data)
{
    std::vector<std::shared_ptr<MailAddress>> addresses;
    for (auto& entry : ReadOLKRecipientEntries(data))
        addresses.push_back(std::make_shared<MailAddress>(std::move(entry)));
    return addresses;
}

}  // namespace olkintp
