// An Exchange contact as a vCard 3.0 card. The fields vCard has no property for go where the
// caller's flavour says: 1 Address Book item pairs, 2 and 3 X- properties, otherwise lines of an
// additional-notes block inside NOTE.
#pragma once

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "converters/contacts/EWSServiceRunner.h"
#include "ews/Items.h"

namespace DraveneCommon {
class ICancelable;
class ILogger;
}  // namespace DraveneCommon

namespace DraveneMIMEEngineCommon {

class EWSContactToVCFConverter {
public:
    EWSContactToVCFConverter(int flavour, EWSServiceRunner runner);

    // Writes the whole card, or nothing when it cannot be completed. 0, or the photo request's
    // code: 4 for a passing server condition, 2 for a failure (both with the card written).
    int Convert(std::ostream& output, const ews::contact& contact,
                const std::shared_ptr<DraveneCommon::ICancelable>& cancel,
                const std::shared_ptr<DraveneCommon::ILogger>& log);

private:
    using PropertyIndex = std::map<std::string, std::vector<std::string>>;

    void WriteFields(std::string& card, const ews::contact& contact, const PropertyIndex& properties,
                     std::string& notes, const std::shared_ptr<DraveneCommon::ILogger>& log);
    void WriteNote(std::string& card, const ews::contact& contact, const std::string& notes,
                   const std::shared_ptr<DraveneCommon::ILogger>& log);
    int WritePhoto(std::string& card, const ews::contact& contact,
                   const std::shared_ptr<DraveneCommon::ILogger>& log);
    int WritePhotoAttachment(std::string& card, const ews::attachment& attachment,
                             const std::shared_ptr<DraveneCommon::ILogger>& log);

    int flavour_;
    EWSServiceRunner runner_;
};

// The key under which the contact converter indexes an extended property.
std::string ExtendedPropertyKey(const ews::extended_field_uri& uri);

}  // namespace DraveneMIMEEngineCommon
