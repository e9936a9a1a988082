// An Outlook for Mac contact as a vCard 3.0 card, and a contact group as a vCard 4.0 group card
// followed by one card per member. The fields vCard has no property for go where the caller's
// flavour says: 1 Address Book item pairs, 2 X- properties, otherwise lines of an
// additional-notes block inside NOTE; for a PST contact (kOLKCardForPST) the properties the
// card-to-PST converter maps onto contact properties of their own.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "sources/olk/OLKContact.h"
#include "sources/olk/OLKStore.h"

namespace DraveneMIMEEngineCommon {

// The flavour of the card written on the way into a PST contact: interests, anniversary,
// spouse, children and assistant as X-INTERESTS, X-ANNIVERSARY, X-SPOUSE, X-CHILDREN and an
// assistant TEL; custom phone numbers and instant-messaging addresses as notes, not as phones
// and e-mail addresses.
inline constexpr int kOLKCardForPST = 100;  // no flavour a user picks

// Writes the card (and a group's member cards); 0. `itemKey` makes UIDs that stay the same for
// the item on every conversion.
template <int V>
int OLKContactToVCF(int flavour, std::ostream& output, const olkintp::OLKContact<V>& contact,
                    const olkintp::OLKStore& store, const std::string& itemKey = {});

// One vCard 4.0 card per member, each in the group's category.
template <int V>
int OLKGroupMembersToVCF(std::ostream& output, const olkintp::OLKContact<V>& group,
                         const std::vector<olkintp::OLKContactEmail>& members);

template <int V>
void WriteOLKContactNote(std::string& card, const olkintp::OLKContact<V>& contact, const std::string& notes);

template <int V>
void WriteOLKContactPhoto(std::string& card, const olkintp::OLKContact<V>& contact, const olkintp::OLKStore& store);

// "EEE dd-MMM-yyyy" with English day and month names, whatever the user's locale, as
// "yyyy-MM-dd"; empty for a text that is no such date.
std::string OLKContactDate(const std::u16string& text);

}  // namespace DraveneMIMEEngineCommon
