// One contact of a PST or OST file as a vCard 3.0: names, addresses, phones, e-mail addresses,
// categories, the fields vCard has no property for as labelled entries of the NOTE, the body as
// the rest of the NOTE, the certificates and the contact photo.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace pstsdk {
class attachment;
class message;
class pst;
}  // namespace pstsdk

namespace DraveneMIMEEngineCommon {

class PSTContactToVCFConverter {
public:
    // `unicode`: the file is a Unicode PST or an OST 2013 file. `codePage`: the encoding of the
    // file's 8-bit strings where a message names none.
    PSTContactToVCFConverter(bool unicode, int32_t codePage);
    virtual ~PSTContactToVCFConverter() = default;

    // Finds the file's ids of the named properties the card reads (a name the file lacks reads as
    // absent) and the store's identity that the card's UID is made from. Call once before Convert.
    void ResolveNamedProperties(pstsdk::pst& file);

    // Writes the whole card and returns 0. The card is built first and written only when whole:
    // an error of the file (thrown by the PST layer) leaves `out` untouched.
    virtual int Convert(std::ostream& out, pstsdk::message& message);

protected:
    virtual void WritePhoto(std::string& card, pstsdk::message& message);
    virtual void WritePhotoAttachment(std::string& card, pstsdk::attachment& attachment);
    // The X.509 certificates of the contact's certificate list as KEY lines.
    virtual void WriteCertificates(std::string& card, pstsdk::message& message);
    virtual void WriteNote(std::string& card, pstsdk::message& message, const std::string& fields);

private:
    enum Named : size_t {
        kPostalAddressId, kHomeLabel, kWorkLabel, kOtherLabel, kWorkPOBox, kWorkStreet, kWorkCity, kWorkState,
        kWorkPostalCode, kWorkCountry, kEmail1Type, kEmail1Address, kEmail1Display, kEmail2Type, kEmail2Address,
        kEmail2Display, kEmail3Type, kEmail3Address, kEmail3Display, kKeywords, kBilling, kBirthdayLocal,
        kAnniversaryLocal, kNamedCount
    };

    bool unicode_;
    int32_t codePage_;
    uint32_t named_[kNamedCount] = {};
    std::string storeIdentity_;
};

// What the PST contact item calls: the card of `message` into `out`; 0, or 2 with nothing written
// and the error logged when the file cannot be read.
int ConvertPSTContactToVCF(std::ostream& out, pstsdk::message& message, pstsdk::pst& file, bool unicode,
                           int32_t codePage);

}  // namespace DraveneMIMEEngineCommon
