// One vCard written into a PST contact message: names, phones, addresses, e-mail addresses,
// dates, categories, certificates, the photo as the contact-photo attachment, and what has no
// property of its own (or whose properties are taken) as labelled lines of the body, before the
// card's note.
//
// The card is parsed whole before anything is written: a card that does not parse leaves the
// message as it was. The folder creates the message with its class and saves it afterwards.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "assets/Asset.h"
#include "assets/cards/VCFParser.h"
#include "platform/WideString.h"

namespace DraveneMIMEEngineCommon {

class VCFToPSTContactConverter : public VCFParser {
public:
    explicit VCFToPSTContactConverter(PSTContextPtr file);

    void OnProperty(VCFProperty property, std::string value) override;
    void OnBeginComponent(int) override { ++depth_; }
    void OnEndComponent(int) override;
    // Forgets everything gathered from an earlier parse.
    void Reset() override;
    // 0 with the card written into `target`; the parser's non-zero code with nothing written.
    // Errors of the PST layer while writing are thrown.
    virtual int Convert(std::istream& text, pstsdk::message& target);

    // The property sets of the named properties the card fills.
    enum class NamedSet { Address, Common };

private:
    using Value = std::variant<DVWString, int16_t, int64_t, bool, std::vector<DVWString>>;
    using NamedKey = std::pair<NamedSet, uint32_t>;

    bool Present(uint32_t tag) const;
    bool NamedPresent(NamedSet set, uint32_t number) const;
    void SetText(uint32_t tag, const DVWString& text);
    void SetNamedText(NamedSet set, uint32_t number, const DVWString& text);
    // Writes to the first candidate the contact does not have yet; false when all are taken.
    bool WriteToFirstAbsentProp(const std::vector<uint32_t>& candidates, const DVWString& text);
    void Overflow(const char* label, const DVWString& text);
    void OnName(const std::vector<std::string>& pieces);
    void OnPhone(const std::vector<std::string>& types, const DVWString& number);
    void OnAddress(const std::vector<std::string>& types, const std::vector<std::string>& pieces);
    void OnEmail(const DVWString& address);
    void OnDate(uint32_t tag, const std::string& value);
    void OnPhoto(const VCFProperty& property, const std::string& value);
    // An X.509 certificate given inline joins the contact's certificate list.
    void OnKey(const VCFProperty& property, const std::string& value);
    void WriteAll(pstsdk::message& target);

    PSTContextPtr file_;
    pstsdk::message* target_ = nullptr;
    std::map<uint32_t, Value> plain_;
    std::map<NamedKey, Value> named_;
    std::vector<DVWString> keywords_;
    bool hasKeywords_ = false;
    std::vector<std::vector<uint8_t>> photos_;
    std::vector<std::vector<uint8_t>> certificates_;
    DVWString overflow_;
    DVWString note_;
    std::set<std::string> storedAddressKinds_;
    // The contact is the text's first card: an item may hold further cards after its own (a
    // group's member cards), whose names and addresses are not the contact's.
    int depth_ = 0;
    bool firstCardEnded_ = false;
};

// A day of a vCard date: "yyyy-mm-dd" or "yyyymmdd", optionally followed by a time ("T...").
// False for anything else, including a date without a year ("--0517"); `seconds` is midnight UTC
// of the day, negative before 1970.
bool ParseCardDate(const std::string& value, int64_t& seconds);

}  // namespace DraveneMIMEEngineCommon
