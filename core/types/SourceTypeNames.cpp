#include "core/types/SourceTypeNames.h"

#include "core/files/SafeFileNames.h"
#include "core/text/CRC32Identifier.h"
#include "core/text/StringConversions.h"
#include "core/types/SourceTypePredicates.h"
#include "core/types/StoreType.h"

namespace DraveneCommon {

namespace {

using DraveneMIMEEngineCommon::kLastStoreType;

struct TypeNamePair {
    const char16_t* backup;
    const char16_t* import;
};

// Indexed by source type.
constexpr TypeNamePair kTypeNames[kLastStoreType + 1] = {
    {u"AppleMailBackup", u"AppleMailImport"},
    {u"AMABackup", u"AMAImport"},
    {u"MSEBackup", u"MSEImport"},
    {u"ThunderbirdBackup", u"ThunderbirdImport"},
    {u"PostboxBackup", u"PostboxImport"},
    {u"PSTMAPIBackup", u"PSTMAPIImport"},
    {u"MBOXBackup", u"MBOXImport"},
    {u"EMLBackup", u"EMLImport"},
    {u"OLMBackup", u"OLMImport"},
    {u"OLKBackup", u"OLKImport"},
    {u"PSTBackup", u"PSTImport"},
    {u"VCFBackup", u"VCFImport"},
    {u"ICSBackup", u"ICSImport"},
    {u"MailClientBackup", u"DataImport"},
    {u"MailClientBackup", u"DataImport"},
    {u"MailClientBackup", u"DataImport"},
    {u"OutlookBackup", u"OutlookImport"},
    {u"OrvaneViewCacheBackup", u"OrvaneViewCacheImport"},
    {u"OrvaneBackupArchive", u"OrvaneArchiveImport"},
    {u"IMAPBackup", u"IMAPImport"},
    {u"POPBackup", u"POPImport"},
    {u"OrvaneBackupArchive", u"OrvaneArchiveImport"},
    // Existing data folders carry this spelling.
    {u"1AND1kup", u"1AND1Import"},
    {u"ATTBackup", u"ATTImport"},
    {u"BTConnectBackup", u"BTConnectImport"},
    {u"GMailBackup", u"GMailImport"},
    {u"OutlookComBackup", u"OutlookComImport"},
    {u"Office365Backup", u"Office365Import"},
    {u"NTLWorldBackup", u"NTLWorldImport"},
    {u"O2OnlineBackup", u"O2OnlineImport"},
    {u"VerizonBackup", u"VerizonImport"},
    {u"MailComBackup", u"MailComImport"},
    {u"GMXBackup", u"GMXImport"},
    {u"PTOnlineBackup", u"PTOnlineImport"},
    {u"YahooBackup", u"YahooImport"},
    {u"YahooBackup", u"YahooImport"},
    {u"MailClientBackup", u"DataImport"},
    {u"OLK2015Backup", u"OLK2015Import"},
    {u"AppleMailBackup", u"AppleMailImport"},
    {u"AppleMailBackup", u"AppleMailImport"},
    {u"OSTBackup", u"OSTImport"},
    {u"EWSOffice365Backup", u"EWSOffice365Import"},
    {u"MailClientBackup", u"DataImport"},
    {u"EWSOutlookBackup", u"EWSOutlookImport"},
    {u"MailClientBackup", u"DataImport"},
};

constexpr TypeNamePair kUnknownTypeName = {u"MailClientBackup", u"DataImport"};

bool IsKnownType(int sourceType)
{
    return sourceType >= 0 && sourceType <= kLastStoreType;
}

std::u16string Concat(std::u16string_view a, std::u16string_view b, std::u16string_view c = {})
{
    std::u16string text;
    text.reserve(a.size() + b.size() + c.size());
    text.append(a).append(b).append(c);
    return text;
}

const char16_t* ProfileTypeStem(int importFlag, int sourceType)
{
    const TypeNamePair& names = IsKnownType(sourceType) ? kTypeNames[sourceType] : kUnknownTypeName;
    return importFlag != 0 ? names.import : names.backup;
}

std::u16string DefaultBackupNameText(int sourceType, std::u16string_view detail)
{
    switch (sourceType) {
    case 0: case 38: case 39: return u"Apple Mail";
    case 1: return u"Apple Mail Archive Backup";
    case 2: return u"Microsoft Entourage Backup";
    case 3: return u"Thunderbird Backup";
    case 4: return u"Postbox Backup";
    case 5: return u"PST Data Backup";
    case 6: return u"MBOX files Backup";
    case 7: return u"EML files Backup";
    case 8: return u"OLM Backup";
    case 9: return u"Outlook Mac 2011 Backup";
    case 10: return u"PST File Backup";
    case 16: return u"Outlook Backup";
    case 18: case 21: return u"Orvane Archive Backup";
    case 37: return u"Outlook Mac 2015 Backup";
    case 40: return u"OST File Backup";
    case 42: case 44: return u"Orvane Backup";
    default: break;
    }
    if (IsIMAPSourceType(sourceType) || IsPOPSourceType(sourceType) || sourceType == 41 || sourceType == 43)
        return Concat(detail, u" Backup");
    return u"Orvane Backup";
}

}  // namespace

std::u16string ProfileTypeName(int importFlag, int sourceType, const std::string& key)
{
    return Concat(ProfileTypeStem(importFlag, sourceType), u"-",
                  DraveneStringUtilities::UTF8ToWide(Utilities::CRC32DecimalString(key)));
}

std::u16string SourceDisplayName(int sourceType, std::u16string_view detail)
{
    switch (sourceType) {
    case 0: case 1: case 38: case 39: return u"Apple Mail Archive";
    case 2: return u"Microsoft Entourage Archive";
    case 3: return u"Thunderbird";
    case 4: return u"Postbox";
    case 5: case 18: case 21: return u"VLM archive";
    case 6: return u"MBOX files";
    case 7: return u"EML files";
    case 8: return u"OLM File";
    case 9: case 37: return u"OLK Database";
    case 10: return u"PST File";
    case 11: return u"VCF files";
    case 12: return u"ICS files";
    case 13: return u"Thunderbird emails";
    case 14: return u"Postbox emails";
    case 16: return u"Windows Outlook";
    case 20: return Concat(u"E-Mail Account (POP): ", detail);
    case 36: return u"PDF files";
    case 40: return u"OST File";
    default: break;
    }
    if (IsIMAPSourceType(sourceType) || IsEWSSourceType(sourceType))
        return Concat(u"E-Mail Account (IMAP): ", detail);
    return {};
}

std::u16string DefaultBackupName(int sourceType, std::u16string_view detail)
{
    // No time value: the proposal carries no date stamp.
    return Utilities::MakeSafeFileName(DefaultBackupNameText(sourceType, detail), 0);
}

std::u16string ProfileTypeDisplayName(int importFlag, int sourceType, std::u16string_view detail)
{
    const bool import = importFlag != 0;
    auto pick = [import](const char16_t* backup, const char16_t* importText) {
        return std::u16string(import ? importText : backup);
    };
    switch (sourceType) {
    case 0: case 38: case 39: return pick(u"Apple Mail", u"Apple Mail Data Import");
    case 1: return pick(u"Apple Mail Archive Backup", u"Apple Mail Data Import");
    case 2: return pick(u"Microsoft Entourage Backup", u"Microsoft Entourage Archive Import");
    case 3: return pick(u"Thunderbird Backup", u"Thunderbird Data Import");
    case 4: return pick(u"Postbox Backup", u"Postbox Data Import");
    case 5: case 11: case 12: case 17: return {};
    case 6: return pick(u"MBOX files Backup", u"MBOX Data Import");
    case 7: return pick(u"EML files Backup", u"EML Data Import");
    case 8: return pick(u"OLM Backup", u"Outlook:mac OLM File Import");
    case 9: return pick(u"Outlook:mac 2011 Backup", u"Outlook:mac 2011 Data Import");
    case 10: return pick(u"PST File Backup", u"PST Data Import");
    case 16: return pick(u"Outlook Backup", u"Outlook Data Import");
    case 18: case 21: return pick(u"Orvane Backup Archive", u"Orvane Data Import");
    case 20: return pick(u"POP Account Backup", u"POP Account Import");
    case 37: return pick(u"Outlook:mac 2015 Backup", u"Outlook:mac 2015 Data Import");
    case 40: return pick(u"OST File Backup", u"OST Data Import");
    default: break;
    }
    if (IsIMAPSourceType(sourceType) || IsEWSSourceType(sourceType))
        return Concat(u"E-Mail Account: ", detail, import ? u" Data Import" : u" Backup");
    return pick(u"Mail Client", u"Data Import");
}

}  // namespace DraveneCommon
