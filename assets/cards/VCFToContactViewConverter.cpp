#include "assets/cards/VCFToContactViewConverter.h"

#include "core/text/StringConversions.h"

namespace DraveneMIMEEngineCommon {

using DraveneStringUtilities::UTF8ToWide;

ContactEntryKind ClassifyTypeParameter(const std::vector<std::pair<std::string, std::string>>& parameters)
{
    for (const auto& [name, value] : parameters) {
        if (!ContentLineEqualsIgnoringCase(name, "type"))
            continue;
        const std::string first = value.substr(0, value.find(','));
        if (ContentLineEqualsIgnoringCase(first, "HOME"))
            return ContactEntryHome;
        if (ContentLineEqualsIgnoringCase(first, "WORK"))
            return ContactEntryWork;
        return ContactEntryOther;
    }
    return ContactEntryHome;
}

void VCFToContactViewConverter::Reset()
{
    VCFParser::Reset();
    DisplayName.clear();
    Addresses.clear();
    Phones.clear();
    Emails.clear();
    Note.clear();
    Company.clear();
    Title.clear();
    SearchText.clear();
    Uid.clear();
    SummaryText.clear();
}

void VCFToContactViewConverter::OfferDisplayName(const std::string& candidate)
{
    std::u16string name = UTF8ToWide(candidate);
    if (name.size() <= DisplayName.size())
        return;
    DisplayName = std::move(name);
    SearchText += DisplayName + u"\n";
    SummaryText += u"Name: " + DisplayName + u"\n";
}

void VCFToContactViewConverter::OnProperty(VCFProperty property, std::string value)
{
    const std::string& name = property.name;
    if (ContentLineEqualsIgnoringCase(name, "FN")) {
        OfferDisplayName(UnescapeContentLineText(value));
    } else if (ContentLineEqualsIgnoringCase(name, "UID")) {
        Uid = std::move(value);
    } else if (ContentLineEqualsIgnoringCase(name, "N")) {
        const std::vector<std::string> parts = SplitContentLineValue(value, ';');
        std::string built;
        for (size_t index : {3u, 1u, 2u, 0u, 4u}) {
            if (index >= parts.size() || parts[index].empty())
                continue;
            if (!built.empty())
                built += ' ';
            built += parts[index];
        }
        OfferDisplayName(built);
    } else if (ContentLineEqualsIgnoringCase(name, "TEL")) {
        const std::u16string number = UTF8ToWide(UnescapeContentLineText(value));
        Phones[ClassifyTypeParameter(property.parameters)].push_back(number);
        SearchText += number + u"\n";
        SummaryText += u"Phone: " + number + u"\n";
    } else if (ContentLineEqualsIgnoringCase(name, "ADR")) {
        std::string joined;
        for (const std::string& part : SplitContentLineValue(value, ';')) {
            if (part.empty())
                continue;
            if (!joined.empty())
                joined += '\n';
            joined += part;
        }
        const std::u16string address = UTF8ToWide(joined);
        Addresses[ClassifyTypeParameter(property.parameters)].push_back(address);
        SearchText += address + u"\n";
    } else if (ContentLineEqualsIgnoringCase(name, "NOTE")) {
        Note = UTF8ToWide(UnescapeContentLineText(value));
        SearchText += Note + u"\n";
    } else if (ContentLineEqualsIgnoringCase(name, "EMAIL")) {
        const std::u16string address = UTF8ToWide(UnescapeContentLineText(value));
        Emails[ClassifyTypeParameter(property.parameters)].push_back(address);
        SummaryText += u"E-Mail: " + address + u"\n";
        SearchText += address + u"\n";
    } else if (ContentLineEqualsIgnoringCase(name, "ORG")) {
        Company = UTF8ToWide(SplitContentLineValue(value, ';').front());
    } else if (ContentLineEqualsIgnoringCase(name, "TITLE")) {
        Title = UTF8ToWide(UnescapeContentLineText(value));
    }
}

}  // namespace DraveneMIMEEngineCommon
