// Outlook for Mac contacts and events written into PST contact and appointment messages. Each
// goes through the card text its backup writes (vCard 3.0, an iCalendar VEVENT) and then through
// the converters that write cards and events into PST items, so that one property set serves
// every source: the values, the named properties, the photo and the recurrence blob are the ones
// a restored vCard or iCalendar event gets.
//
// Nothing is written unless the record converted whole: a failure leaves the message as it was.
// The folder creates the message with its class and saves it afterwards.
#pragma once

#include <memory>
#include <string>

#include "assets/Asset.h"
#include "sources/olk/OLKCalendar.h"
#include "sources/olk/OLKContact.h"
#include "sources/olk/OLKStore.h"

namespace DraveneMIMEEngineCommon {

template <int V>
class OLKContactToPST {
public:
    OLKContactToPST(PSTContextPtr file, const olkintp::OLKStore& store) : file_(std::move(file)), store_(store) {}
    // 0 with the contact written; 2, with nothing written, when the record gives no card.
    // Errors of the PST layer while writing are thrown.
    int Convert(const olkintp::OLKContact<V>& contact, pstsdk::message& target, const std::string& itemKey = {});

private:
    PSTContextPtr file_;
    const olkintp::OLKStore& store_;
};

template <int V>
class OLKtoPSTCalendarConverter {
public:
    explicit OLKtoPSTCalendarConverter(PSTContextPtr file) : file_(std::move(file)) {}
    // 0 with the appointment written; 2, with nothing written, when the record gives no event.
    // Errors of the PST layer while writing are thrown.
    int Convert(const std::shared_ptr<olkintp::OLKCalenderEvent<V>>& event, pstsdk::message& target,
                const std::string& itemKey = {});

private:
    PSTContextPtr file_;
};

}  // namespace DraveneMIMEEngineCommon
