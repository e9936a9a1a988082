// Extended MAPI as this program uses it: scalar types, result codes, property tags and types,
// flags, GUIDs and the structures that the calls exchange. Written from Microsoft's published
// MAPI reference; only the names are MAPI's. Nothing here matches MAPI32's binary layout (strings
// are char16_t), so these declarations serve the program's own layer and its stand-ins, never a
// real MAPI32 as they stand.
#pragma once

#include <cstddef>
#include <cstdint>

using HRESULT = int32_t;
using SCODE = int32_t;
using ULONG = uint32_t;
using LONG = int32_t;
using BYTE = uint8_t;
using ULONG_PTR = uintptr_t;

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
using IID = GUID;
using MAPIUID = GUID;

inline bool operator==(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}

struct FILETIME {
    ULONG dwLowDateTime;
    ULONG dwHighDateTime;
};

// ---- Result codes --------------------------------------------------------------------------

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
// A success that warns: some of the asked properties or names came back as errors.
inline constexpr HRESULT MAPI_W_ERRORS_RETURNED = 0x00040380;
inline constexpr HRESULT MAPI_E_CALL_FAILED = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
inline constexpr HRESULT MAPI_E_INTERFACE_NOT_SUPPORTED = E_NOINTERFACE;
inline constexpr HRESULT MAPI_E_NOT_ENOUGH_MEMORY = static_cast<HRESULT>(0x8007000E);
inline constexpr HRESULT MAPI_E_INVALID_PARAMETER = static_cast<HRESULT>(0x80070057);
inline constexpr HRESULT MAPI_E_NO_ACCESS = static_cast<HRESULT>(0x80070005);
inline constexpr HRESULT MAPI_E_NO_SUPPORT = static_cast<HRESULT>(0x80040102);
inline constexpr HRESULT MAPI_E_BAD_CHARWIDTH = static_cast<HRESULT>(0x80040103);
inline constexpr HRESULT MAPI_E_STRING_TOO_LONG = static_cast<HRESULT>(0x80040105);
inline constexpr HRESULT MAPI_E_UNKNOWN_FLAGS = static_cast<HRESULT>(0x80040106);
inline constexpr HRESULT MAPI_E_INVALID_ENTRYID = static_cast<HRESULT>(0x80040107);
inline constexpr HRESULT MAPI_E_INVALID_OBJECT = static_cast<HRESULT>(0x80040108);
inline constexpr HRESULT MAPI_E_NOT_FOUND = static_cast<HRESULT>(0x8004010F);
inline constexpr HRESULT MAPI_E_COMPUTED = static_cast<HRESULT>(0x8004011A);
inline constexpr HRESULT MAPI_E_INVALID_TYPE = static_cast<HRESULT>(0x80040302);
inline constexpr HRESULT MAPI_E_TYPE_NO_SUPPORT = static_cast<HRESULT>(0x80040303);
inline constexpr HRESULT MAPI_E_UNEXPECTED_TYPE = static_cast<HRESULT>(0x80040304);
inline constexpr HRESULT MAPI_E_COLLISION = static_cast<HRESULT>(0x80040604);
inline constexpr HRESULT MAPI_E_NOT_INITIALIZED = static_cast<HRESULT>(0x80040605);

inline constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// ---- Property tags and types ---------------------------------------------------------------

inline constexpr ULONG PROP_TAG(ULONG type, ULONG id) { return (id << 16) | type; }
inline constexpr ULONG PROP_ID(ULONG tag) { return tag >> 16; }
inline constexpr ULONG PROP_TYPE(ULONG tag) { return tag & 0xFFFFu; }
inline constexpr ULONG CHANGE_PROP_TYPE(ULONG tag, ULONG type) { return (tag & 0xFFFF0000u) | type; }

inline constexpr ULONG PT_UNSPECIFIED = 0x0000;
inline constexpr ULONG PT_NULL = 0x0001;
inline constexpr ULONG PT_I2 = 0x0002;
inline constexpr ULONG PT_LONG = 0x0003;
inline constexpr ULONG PT_R4 = 0x0004;
inline constexpr ULONG PT_DOUBLE = 0x0005;
inline constexpr ULONG PT_CURRENCY = 0x0006;
inline constexpr ULONG PT_APPTIME = 0x0007;
inline constexpr ULONG PT_ERROR = 0x000A;
inline constexpr ULONG PT_BOOLEAN = 0x000B;
inline constexpr ULONG PT_OBJECT = 0x000D;
inline constexpr ULONG PT_I8 = 0x0014;
inline constexpr ULONG PT_STRING8 = 0x001E;
inline constexpr ULONG PT_UNICODE = 0x001F;
inline constexpr ULONG PT_SYSTIME = 0x0040;
inline constexpr ULONG PT_CLSID = 0x0048;
inline constexpr ULONG PT_BINARY = 0x0102;
inline constexpr ULONG MV_FLAG = 0x1000;
inline constexpr ULONG PT_MV_I2 = MV_FLAG | PT_I2;
inline constexpr ULONG PT_MV_LONG = MV_FLAG | PT_LONG;
inline constexpr ULONG PT_MV_R4 = MV_FLAG | PT_R4;
inline constexpr ULONG PT_MV_DOUBLE = MV_FLAG | PT_DOUBLE;
inline constexpr ULONG PT_MV_CURRENCY = MV_FLAG | PT_CURRENCY;
inline constexpr ULONG PT_MV_APPTIME = MV_FLAG | PT_APPTIME;
inline constexpr ULONG PT_MV_I8 = MV_FLAG | PT_I8;
inline constexpr ULONG PT_MV_STRING8 = MV_FLAG | PT_STRING8;
inline constexpr ULONG PT_MV_UNICODE = MV_FLAG | PT_UNICODE;
inline constexpr ULONG PT_MV_SYSTIME = MV_FLAG | PT_SYSTIME;
inline constexpr ULONG PT_MV_CLSID = MV_FLAG | PT_CLSID;
inline constexpr ULONG PT_MV_BINARY = MV_FLAG | PT_BINARY;

// The first id of the named-property range.
inline constexpr ULONG MAPI_NAMED_PROP_FIRST_ID = 0x8000;

// Properties this program reads or writes, with their published values.
inline constexpr ULONG PR_NULL = 0x00000000;
inline constexpr ULONG PR_MESSAGE_CLASS_W = 0x001A001F;
inline constexpr ULONG PR_SUBJECT_W = 0x0037001F;
inline constexpr ULONG PR_CLIENT_SUBMIT_TIME = 0x00390040;
inline constexpr ULONG PR_SENT_REPRESENTING_NAME_W = 0x0042001F;
inline constexpr ULONG PR_REPLY_RECIPIENT_ENTRIES = 0x004F0102;
inline constexpr ULONG PR_RECIPIENT_TYPE = 0x0C150003;
inline constexpr ULONG PR_SENDER_NAME_W = 0x0C1A001F;
inline constexpr ULONG PR_DISPLAY_BCC_W = 0x0E02001F;
inline constexpr ULONG PR_DISPLAY_CC_W = 0x0E03001F;
inline constexpr ULONG PR_DISPLAY_TO_W = 0x0E04001F;
inline constexpr ULONG PR_MESSAGE_DELIVERY_TIME = 0x0E060040;
inline constexpr ULONG PR_MESSAGE_FLAGS = 0x0E070003;
inline constexpr ULONG PR_MESSAGE_SIZE = 0x0E080003;
inline constexpr ULONG PR_HASATTACH = 0x0E1B000B;
inline constexpr ULONG PR_ATTACH_SIZE = 0x0E200003;
inline constexpr ULONG PR_ATTACH_NUM = 0x0E210003;
inline constexpr ULONG PR_RECORD_KEY = 0x0FF90102;
inline constexpr ULONG PR_OBJECT_TYPE = 0x0FFE0003;
inline constexpr ULONG PR_ENTRYID = 0x0FFF0102;
inline constexpr ULONG PR_BODY_W = 0x1000001F;
inline constexpr ULONG PR_RTF_COMPRESSED = 0x10090102;
inline constexpr ULONG PR_HTML = 0x10130102;
inline constexpr ULONG PR_INTERNET_MESSAGE_ID_W = 0x1035001F;
inline constexpr ULONG PR_ROWID = 0x30000003;
inline constexpr ULONG PR_DISPLAY_NAME_W = 0x3001001F;
inline constexpr ULONG PR_ADDRTYPE_W = 0x3002001F;
inline constexpr ULONG PR_EMAIL_ADDRESS_W = 0x3003001F;
inline constexpr ULONG PR_SEARCH_KEY = 0x300B0102;
inline constexpr ULONG PR_DEFAULT_PROFILE = 0x3D04000B;
inline constexpr ULONG PR_CONTAINER_CLASS_W = 0x3613001F;
inline constexpr ULONG PR_IPM_APPOINTMENT_ENTRYID = 0x36D00102;
inline constexpr ULONG PR_IPM_CONTACT_ENTRYID = 0x36D10102;
inline constexpr ULONG PR_IPM_JOURNAL_ENTRYID = 0x36D20102;
inline constexpr ULONG PR_IPM_NOTE_ENTRYID = 0x36D30102;
inline constexpr ULONG PR_IPM_TASK_ENTRYID = 0x36D40102;
inline constexpr ULONG PR_IPM_SUBTREE_ENTRYID = 0x35E00102;
inline constexpr ULONG PR_ATTACH_DATA_BIN = 0x37010102;
inline constexpr ULONG PR_ATTACH_DATA_OBJ = 0x3701000D;
inline constexpr ULONG PR_ATTACH_EXTENSION_W = 0x3703001F;
inline constexpr ULONG PR_ATTACH_FILENAME_W = 0x3704001F;
inline constexpr ULONG PR_ATTACH_METHOD = 0x37050003;
inline constexpr ULONG PR_ATTACH_LONG_FILENAME_W = 0x3707001F;
inline constexpr ULONG PR_RENDERING_POSITION = 0x370B0003;
inline constexpr ULONG PR_ATTACH_MIME_TAG_W = 0x370E001F;
inline constexpr ULONG PR_ATTACH_CONTENT_ID_W = 0x3712001F;
inline constexpr ULONG PR_ATTACH_FLAGS = 0x37140003;
inline constexpr ULONG PR_SMTP_ADDRESS_W = 0x39FE001F;

// ---- Flags ---------------------------------------------------------------------------------

inline constexpr ULONG MAPI_UNICODE = 0x80000000;
inline constexpr ULONG MAPI_MODIFY = 0x00000001;
inline constexpr ULONG MAPI_CREATE = 0x00000002;
inline constexpr ULONG MAPI_DEFERRED_ERRORS = 0x00000008;
inline constexpr ULONG MAPI_BEST_ACCESS = 0x00000010;

inline constexpr ULONG KEEP_OPEN_READONLY = 0x00000001;
inline constexpr ULONG KEEP_OPEN_READWRITE = 0x00000002;
inline constexpr ULONG FORCE_SAVE = 0x00000004;

inline constexpr ULONG MODRECIP_ADD = 0x00000002;
inline constexpr ULONG MODRECIP_MODIFY = 0x00000004;
inline constexpr ULONG MODRECIP_REMOVE = 0x00000008;

inline constexpr ULONG MAPI_ORIG = 0;
inline constexpr ULONG MAPI_TO = 1;
inline constexpr ULONG MAPI_CC = 2;
inline constexpr ULONG MAPI_BCC = 3;

inline constexpr ULONG NO_ATTACHMENT = 0;
inline constexpr ULONG ATTACH_BY_VALUE = 1;
inline constexpr ULONG ATTACH_BY_REFERENCE = 2;
inline constexpr ULONG ATTACH_EMBEDDED_MSG = 5;
inline constexpr ULONG ATTACH_OLE = 6;

inline constexpr ULONG MSGFLAG_READ = 0x00000001;
inline constexpr ULONG MSGFLAG_UNMODIFIED = 0x00000002;
inline constexpr ULONG MSGFLAG_SUBMIT = 0x00000004;
inline constexpr ULONG MSGFLAG_UNSENT = 0x00000008;
inline constexpr ULONG MSGFLAG_HASATTACH = 0x00000010;

// Object types (PR_OBJECT_TYPE and the out type of OpenEntry).
inline constexpr ULONG MAPI_STORE = 1;
inline constexpr ULONG MAPI_ADDRBOOK = 2;
inline constexpr ULONG MAPI_FOLDER = 3;
inline constexpr ULONG MAPI_ABCONT = 4;
inline constexpr ULONG MAPI_MESSAGE = 5;
inline constexpr ULONG MAPI_MAILUSER = 6;
inline constexpr ULONG MAPI_ATTACH = 7;

// Named-property kinds and GetIDsFromNames.
inline constexpr ULONG MNID_ID = 0;
inline constexpr ULONG MNID_STRING = 1;

// Table sorting.
inline constexpr ULONG TABLE_SORT_ASCEND = 0;
inline constexpr ULONG TABLE_SORT_DESCEND = 1;

// IStream seeking and opening.
inline constexpr ULONG STREAM_SEEK_SET = 0;
inline constexpr ULONG STREAM_SEEK_CUR = 1;
inline constexpr ULONG STREAM_SEEK_END = 2;
inline constexpr ULONG STGM_READ = 0x00000000;
inline constexpr ULONG STGM_WRITE = 0x00000001;
inline constexpr ULONG STGM_READWRITE = 0x00000002;
inline constexpr ULONG STGM_CREATE = 0x00001000;
inline constexpr ULONG STGC_DEFAULT = 0;

// CreateOneOff.
inline constexpr ULONG MAPI_SEND_NO_RICH_INFO = 0x00010000;

// Message stores, folders and logon.
inline constexpr ULONG MDB_NO_DIALOG = 0x00000001;
inline constexpr ULONG MDB_WRITE = 0x00000004;
inline constexpr ULONG MDB_NO_MAIL = 0x00000080;
inline constexpr ULONG FOLDER_GENERIC = 1;
inline constexpr ULONG OPEN_IF_EXISTS = 0x00000001;
inline constexpr ULONG MAPI_LOGON_UI = 0x00000001;
inline constexpr ULONG MAPI_NEW_SESSION = 0x00000002;
inline constexpr ULONG MAPI_EXTENDED = 0x00000020;
inline constexpr ULONG MAPI_EXPLICIT_PROFILE = 0x00000010;
inline constexpr ULONG MAPI_NO_MAIL = 0x00008000;
inline constexpr ULONG MAPI_PASSWORD_UI = 0x00020000;
inline constexpr ULONG MAPI_BG_SESSION = 0x00200000;
inline constexpr ULONG LOGOFF_NO_WAIT = 0x00000001;

// Notification events.
inline constexpr ULONG fnevCriticalError = 0x00000001;
inline constexpr ULONG fnevNewMail = 0x00000002;
inline constexpr ULONG fnevObjectCreated = 0x00000004;
inline constexpr ULONG fnevObjectDeleted = 0x00000008;
inline constexpr ULONG fnevObjectModified = 0x00000010;
inline constexpr ULONG fnevObjectMoved = 0x00000020;
inline constexpr ULONG fnevObjectCopied = 0x00000040;
inline constexpr ULONG fnevSearchComplete = 0x00000080;
inline constexpr ULONG fnevTableModified = 0x00000100;

// ---- Structures ----------------------------------------------------------------------------
// The arrays that end in a one-element member are allocated with room for their count; the
// Cb… helpers give the byte counts.

struct SBinary {
    ULONG cb;
    BYTE* lpb;
};
struct SShortArray {
    ULONG cValues;
    int16_t* lpi;
};
struct SLongArray {
    ULONG cValues;
    LONG* lpl;
};
struct SRealArray {
    ULONG cValues;
    float* lpflt;
};
struct SDoubleArray {
    ULONG cValues;
    double* lpdbl;
};
struct SLargeIntegerArray {
    ULONG cValues;
    int64_t* lpli;
};
struct SDateTimeArray {
    ULONG cValues;
    FILETIME* lpft;
};
struct SBinaryArray {
    ULONG cValues;
    SBinary* lpbin;
};
struct SLPSTRArray {
    ULONG cValues;
    char** lppszA;
};
struct SWStringArray {
    ULONG cValues;
    char16_t** lppszW;
};
struct SGuidArray {
    ULONG cValues;
    GUID* lpguid;
};

union PV {
    int16_t i;
    LONG l;
    ULONG ul;
    float flt;
    double dbl;
    uint16_t b;
    int64_t cur;
    double at;
    FILETIME ft;
    char* lpszA;
    SBinary bin;
    char16_t* lpszW;
    GUID* lpguid;
    int64_t li;
    SShortArray MVi;
    SLongArray MVl;
    SRealArray MVflt;
    SDoubleArray MVdbl;
    SLargeIntegerArray MVcur;
    SDoubleArray MVat;
    SDateTimeArray MVft;
    SBinaryArray MVbin;
    SLPSTRArray MVszA;
    SWStringArray MVszW;
    SGuidArray MVguid;
    SLargeIntegerArray MVli;
    SCODE err;
    LONG x;
};

struct SPropValue {
    ULONG ulPropTag;
    ULONG dwAlignPad;
    PV Value;
};

struct SPropTagArray {
    ULONG cValues;
    ULONG aulPropTag[1];
};
inline constexpr size_t CbNewSPropTagArray(ULONG count)
{
    return offsetof(SPropTagArray, aulPropTag) + sizeof(ULONG) * (count ? count : 1);
}

struct SPropProblem {
    ULONG ulIndex;
    ULONG ulPropTag;
    SCODE scode;
};
struct SPropProblemArray {
    ULONG cProblem;
    SPropProblem aProblem[1];
};
inline constexpr size_t CbNewSPropProblemArray(ULONG count)
{
    return offsetof(SPropProblemArray, aProblem) + sizeof(SPropProblem) * (count ? count : 1);
}

struct SRow {
    ULONG ulAdrEntryPad;
    ULONG cValues;
    SPropValue* lpProps;
};
struct SRowSet {
    ULONG cRows;
    SRow aRow[1];
};
inline constexpr size_t CbNewSRowSet(ULONG count)
{
    return offsetof(SRowSet, aRow) + sizeof(SRow) * (count ? count : 1);
}

struct ADRENTRY {
    ULONG ulReserved1;
    ULONG cValues;
    SPropValue* rgPropVals;
};
struct ADRLIST {
    ULONG cEntries;
    ADRENTRY aEntries[1];
};
inline constexpr size_t CbNewADRLIST(ULONG count)
{
    return offsetof(ADRLIST, aEntries) + sizeof(ADRENTRY) * (count ? count : 1);
}

struct ENTRYID {
    BYTE abFlags[4];
    BYTE ab[1];
};

struct MAPINAMEID {
    GUID* lpguid;
    ULONG ulKind;
    union {
        LONG lID;
        char16_t* lpwstrName;
    } Kind;
};

struct SSortOrder {
    ULONG ulPropTag;
    ULONG ulOrder;
};
struct SSortOrderSet {
    ULONG cSorts;
    ULONG cCategories;
    ULONG cExpanded;
    SSortOrder aSort[1];
};
inline constexpr size_t CbNewSSortOrderSet(ULONG count)
{
    return offsetof(SSortOrderSet, aSort) + sizeof(SSortOrder) * (count ? count : 1);
}

struct OBJECT_NOTIFICATION {
    ULONG cbEntryID;
    ENTRYID* lpEntryID;
    ULONG ulObjType;
    ULONG cbParentID;
    ENTRYID* lpParentID;
    ULONG cbOldID;
    ENTRYID* lpOldID;
    ULONG cbOldParentID;
    ENTRYID* lpOldParentID;
    SPropTagArray* lpPropTagArray;
};
struct NEWMAIL_NOTIFICATION {
    ULONG cbEntryID;
    ENTRYID* lpEntryID;
    ULONG cbParentID;
    ENTRYID* lpParentID;
    ULONG ulFlags;
    char16_t* lpszMessageClass;
    ULONG ulMessageFlags;
};
struct ERROR_NOTIFICATION {
    ULONG cbEntryID;
    ENTRYID* lpEntryID;
    SCODE scode;
    ULONG ulFlags;
};
struct NOTIFICATION {
    ULONG ulEventType;
    ULONG ulAlignPad;
    union {
        ERROR_NOTIFICATION err;
        NEWMAIL_NOTIFICATION newmail;
        OBJECT_NOTIFICATION obj;
    } info;
};

struct MAPIINIT_0 {
    ULONG ulVersion;
    ULONG ulFlags;
};
inline constexpr ULONG MAPI_INIT_VERSION = 0;

// ---- GUIDs ---------------------------------------------------------------------------------
// The interface identifiers and property sets of the published reference: most are MAPI's OLE
// GUIDs {xxxxxxxx-0000-0000-C000-000000000046}.

inline constexpr GUID MapiOleGuid(uint32_t first)
{
    return GUID {first, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
}

inline constexpr IID IID_IUnknown = MapiOleGuid(0x00000000);
inline constexpr IID IID_IStream = MapiOleGuid(0x0000000C);
inline constexpr IID IID_IMAPISession = MapiOleGuid(0x00020300);
inline constexpr IID IID_IMAPITable = MapiOleGuid(0x00020301);
inline constexpr IID IID_IMAPIAdviseSink = MapiOleGuid(0x00020302);
inline constexpr IID IID_IMAPIProp = MapiOleGuid(0x00020303);
inline constexpr IID IID_IProfSect = MapiOleGuid(0x00020304);
inline constexpr IID IID_IMsgStore = MapiOleGuid(0x00020306);
inline constexpr IID IID_IMessage = MapiOleGuid(0x00020307);
inline constexpr IID IID_IAttachment = MapiOleGuid(0x00020308);
inline constexpr IID IID_IAddrBook = MapiOleGuid(0x00020309);
inline constexpr IID IID_IMAPIContainer = MapiOleGuid(0x0002030B);
inline constexpr IID IID_IMAPIFolder = MapiOleGuid(0x0002030C);
inline constexpr IID IID_IProfAdmin = MapiOleGuid(0x0002031C);
inline constexpr IID IID_IMsgServiceAdmin = MapiOleGuid(0x0002031D);

inline constexpr GUID PS_MAPI = MapiOleGuid(0x00020328);
inline constexpr GUID PS_PUBLIC_STRINGS = MapiOleGuid(0x00020329);
inline constexpr GUID PS_INTERNET_HEADERS = MapiOleGuid(0x00020386);
inline constexpr GUID PSETID_Appointment = MapiOleGuid(0x00062002);
inline constexpr GUID PSETID_Task = MapiOleGuid(0x00062003);
inline constexpr GUID PSETID_Address = MapiOleGuid(0x00062004);
inline constexpr GUID PSETID_Common = MapiOleGuid(0x00062008);
inline constexpr GUID MUID_PROFILE_INSTANCE = MapiOleGuid(0x00020385);

// The provider UID that marks a one-off entry id: A41F2B81-A3BE-1910-9D6E-00DD010F5402, as its
// bytes appear in the entry id.
inline constexpr BYTE MAPI_ONE_OFF_UID[16] = {0x81, 0x2B, 0x1F, 0xA4, 0xBE, 0xA3, 0x10, 0x19,
                                              0x9D, 0x6E, 0x00, 0xDD, 0x01, 0x0F, 0x54, 0x02};
// The 16-bit flags of a one-off entry id: its strings are UTF-16; no rich text.
inline constexpr uint16_t MAPI_ONE_OFF_UNICODE = 0x8000;
inline constexpr uint16_t MAPI_ONE_OFF_NO_RICH_INFO = 0x0001;
