// Fills a contact view from vCard text: the fields that indexing, search and previews read.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "assets/cards/VCFParser.h"

namespace DraveneMIMEEngineCommon {

enum ContactEntryKind : int {
    ContactEntryHome = 0,
    ContactEntryWork = 1,
    ContactEntryOther = 2,
};

// The kind named by the first item of the first "type" parameter; Home when there is none.
ContactEntryKind ClassifyTypeParameter(const std::vector<std::pair<std::string, std::string>>& parameters);

class VCFToContactViewConverter : public VCFParser {
public:
    VCFToContactViewConverter() = default;

    void OnProperty(VCFProperty property, std::string value) override;
    void OnBeginComponent(int) override {}
    void OnEndComponent(int) override {}
    void Reset() override;

    std::u16string DisplayName;
    std::map<int, std::vector<std::u16string>> Addresses;
    std::map<int, std::vector<std::u16string>> Phones;
    std::map<int, std::vector<std::u16string>> Emails;
    std::u16string Note;
    std::u16string Company;
    std::u16string Title;
    std::u16string SearchText;
    std::string Uid;
    std::u16string SummaryText;

private:
    void OfferDisplayName(const std::string& candidate);
};

}  // namespace DraveneMIMEEngineCommon
