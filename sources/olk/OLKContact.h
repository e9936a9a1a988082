// The contact record and the members of a contact group.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sources/olk/OLKRecord.h"
#include "sources/olk/OLKStore.h"

namespace olkintp {

struct OLKContactEmail {
    std::string address;
    std::u16string name;
    std::string memberId;
};

// Which e-mail addresses GetEmailAddresses returns.
enum OLKEmailKind : uint32_t { OLKEmailWork = 0, OLKEmailHome = 1, OLKEmailOther = 2 };

template <int V>
class OLKContact : public OLKFileAsset<V> {
public:
    OLKContact(const std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable>& stream, const std::u16string& path);

    // Any wide-text property by its tag; false with the output emptied when absent or unreadable.
    bool GetStringProperty(uint32_t tag, std::u16string& out) const;

    bool GetFirstName(std::u16string& out) const { return GetStringProperty(0x01, out); }
    bool GetLastName(std::u16string& out) const { return GetStringProperty(0x02, out); }
    bool GetMiddleName(std::u16string& out) const { return GetStringProperty(0x6A, out); }
    bool GetTitle(std::u16string& out) const { return GetStringProperty(0x3F, out); }
    bool GetSuffix(std::u16string& out) const { return GetStringProperty(0x40, out); }
    bool GetNickname(std::u16string& out) const { return GetStringProperty(0x3E, out); }
    bool GetJobTitle(std::u16string& out) const { return GetStringProperty(0x15, out); }
    bool GetCompany(std::u16string& out) const { return GetStringProperty(0x14, out); }
    bool GetDepartment(std::u16string& out) const { return GetStringProperty(0x1B, out); }
    bool GetNotes(std::u16string& out) const { return GetStringProperty(0x04, out); }
    bool GetBirthday(std::u16string& out) const { return GetStringProperty(0x4B, out); }
    bool GetAnniversary(std::u16string& out) const { return GetStringProperty(0x4C, out); }
    bool GetCustomDate1(std::u16string& out) const { return GetStringProperty(0x49, out); }
    bool GetCustomDate2(std::u16string& out) const { return GetStringProperty(0x4A, out); }
    bool GetSpouseName(std::u16string& out) const { return GetStringProperty(0xC8, out); }
    bool GetAstrologicalSign(std::u16string& out) const { return GetStringProperty(0xD5, out); }
    bool GetBloodType(std::u16string& out) const { return GetStringProperty(0xE5, out); }
    bool GetInterests(std::u16string& out) const { return GetStringProperty(0xE6, out); }
    bool GetAddressCity(uint32_t base, std::u16string& out) const { return GetStringProperty(base + 1, out); }
    bool GetAddressState(uint32_t base, std::u16string& out) const { return GetStringProperty(base + 2, out); }
    bool GetAddressPostalCode(uint32_t base, std::u16string& out) const { return GetStringProperty(base + 3, out); }
    bool GetAddressCountry(uint32_t base, std::u16string& out) const { return GetStringProperty(base + 4, out); }

    std::vector<std::u16string> GetChildren() const;
    std::vector<std::u16string> GetCustomFields() const;
    std::vector<std::string> GetEmailAddresses(uint32_t kind) const;
    std::vector<std::string> GetIMAddresses() const;
    std::vector<OLKContactEmail> GetGroupMembers() const;
    bool IsContactGroup() const;
    std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> GetPhoto(const OLKStore& store) const;

private:
    // Entries of the numbered e-mail or IM lists whose 2-bit kind code passes `accept`.
    template <class Accept>
    std::vector<std::string> ReadNumberedAddresses(uint32_t countTag, uint32_t codeTag, uint32_t firstTag,
                                                   Accept accept) const;
};

}  // namespace olkintp
