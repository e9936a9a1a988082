// The readers that write one vCard into a PST contact and one iCalendar event into a PST
// appointment. The PST messaging layer is not part of this build, so both answer 2 (failed)
// for now; the items already reach them through their interfaces.
#pragma once

#include <istream>
#include <string>

#include "assets/Asset.h"
#include "assets/cards/ICSParser.h"
#include "assets/cards/VCFParser.h"

namespace DraveneMIMEEngineCommon {

class VCFToPSTContactConverter : public VCFParser {
public:
    explicit VCFToPSTContactConverter(PSTContextPtr context) : context_(std::move(context)) {}

    void OnProperty(VCFProperty, std::string) override {}
    void OnBeginComponent(int) override {}
    void OnEndComponent(int) override {}
    void Reset() override { VCFParser::Reset(); }
    virtual int Convert(std::istream& text, pstsdk::message& target);

private:
    PSTContextPtr context_;
};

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
