// The readers that write one vCard into a PST contact and one iCalendar event into a PST
// appointment. The appointment reader answers 2 (failed) for now; the items already reach both
// through their interfaces.
#pragma once

#include <functional>
#include <istream>
#include <string>

#include "assets/Asset.h"
#include "assets/cards/ICSParser.h"
#include "assets/cards/VCFParser.h"

namespace DraveneMIMEEngineCommon {

// The conversion of a vCard into a PST contact lives with the converters above this library;
// they fill it in at start-up. Unset, it answers 2 (failed) and writes nothing.
using VCFToPSTContactConversion = std::function<int(std::istream& text, pstsdk::message& target, PSTContextPtr file)>;
void SetVCFToPSTContactConversion(VCFToPSTContactConversion conversion);
int ConvertVCFToPSTContact(std::istream& text, pstsdk::message& target, PSTContextPtr file);

class ICSToPSTAppointmentConverter : public ICSParser {
public:
    explicit ICSToPSTAppointmentConverter(PSTContextPtr context) : context_(std::move(context)) {}

    void OnProperty(VCFProperty, std::string) override {}
    void OnBeginComponent(int) override {}
    void OnEndComponent(int) override {}
    void Reset() override { ICSParser::Reset(); }
    virtual int Convert(std::istream& text, pstsdk::message& target);

private:
    PSTContextPtr context_;
};

}  // namespace DraveneMIMEEngineCommon
