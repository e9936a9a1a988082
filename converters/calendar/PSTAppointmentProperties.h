// The properties of an Outlook appointment (IPM.Appointment) as the PST and MAPI calendar
// converters read and write them: the named properties of the appointment and common property
// sets by number, and the plain tags they go with. One list, so that every converter into and out
// of appointments names the same property the same way.
#pragma once

#include <cstdint>

#include "pst/messaging/Guid.h"

namespace DraveneMIMEEngineCommon::PSTAppointment {

inline constexpr pstsdk::guid kPSETIDAppointment{0x00062002, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr pstsdk::guid kPSETIDCommon{0x00062008, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Property types (the low half of a tag).
inline constexpr uint16_t kLong = 0x0003;
inline constexpr uint16_t kBoolean = 0x000B;
inline constexpr uint16_t kUnicode = 0x001F;
inline constexpr uint16_t kSysTime = 0x0040;
inline constexpr uint16_t kBinary = 0x0102;
inline constexpr uint16_t kMultiUnicode = 0x101F;

// Numbers in PSETID_Appointment.
inline constexpr uint16_t kSequence = 0x8201;             // PidLidAppointmentSequence, PT_LONG
inline constexpr uint16_t kBusyStatus = 0x8205;           // PidLidBusyStatus, PT_LONG
inline constexpr uint16_t kAuxiliaryFlags = 0x8207;       // PidLidAppointmentAuxiliaryFlags, PT_LONG
inline constexpr uint16_t kLocation = 0x8208;             // PidLidLocation, PT_UNICODE
inline constexpr uint16_t kStartWhole = 0x820D;           // PidLidAppointmentStartWhole, PT_SYSTIME
inline constexpr uint16_t kEndWhole = 0x820E;             // PidLidAppointmentEndWhole, PT_SYSTIME
inline constexpr uint16_t kDuration = 0x8213;             // PidLidAppointmentDuration, PT_LONG (minutes)
inline constexpr uint16_t kSubType = 0x8215;              // PidLidAppointmentSubType, PT_BOOLEAN (all day)
inline constexpr uint16_t kRecur = 0x8216;                // PidLidAppointmentRecur, PT_BINARY
inline constexpr uint16_t kRecurring = 0x8223;            // PidLidRecurring, PT_BOOLEAN
inline constexpr uint16_t kRecurrenceType = 0x8231;       // PidLidRecurrenceType, PT_LONG
inline constexpr uint16_t kTimeZoneStruct = 0x8233;       // PidLidTimeZoneStruct, PT_BINARY
inline constexpr uint16_t kTimeZoneDescription = 0x8234;  // PidLidTimeZoneDescription, PT_UNICODE
inline constexpr uint16_t kClipStart = 0x8235;            // PidLidClipStart, PT_SYSTIME
inline constexpr uint16_t kClipEnd = 0x8236;              // PidLidClipEnd, PT_SYSTIME
inline constexpr uint16_t kZoneDefinitionRecur = 0x8260;         // PidLidAppointmentTimeZoneDefinitionRecur
inline constexpr uint16_t kZoneDefinitionStartDisplay = 0x825E;  // ...StartDisplay, PT_BINARY
inline constexpr uint16_t kZoneDefinitionEndDisplay = 0x825F;    // ...EndDisplay, PT_BINARY

// Numbers in PSETID_Common.
inline constexpr uint16_t kReminderDelta = 0x8501;  // PidLidReminderDelta, PT_LONG (minutes)
inline constexpr uint16_t kReminderSet = 0x8503;    // PidLidReminderSet, PT_BOOLEAN
inline constexpr uint16_t kPrivate = 0x8506;        // PidLidPrivate, PT_BOOLEAN
inline constexpr uint16_t kAgingDontAgeMe = 0x850E; // PidLidAgingDontAgeMe, PT_BOOLEAN
inline constexpr uint16_t kSideEffects = 0x8510;    // PidLidSideEffects, PT_LONG
inline constexpr uint16_t kCommonStart = 0x8516;    // PidLidCommonStart, PT_SYSTIME
inline constexpr uint16_t kCommonEnd = 0x8517;      // PidLidCommonEnd, PT_SYSTIME

// The string-named categories of PS_PUBLIC_STRINGS, PT_MV_UNICODE.
inline constexpr char16_t kKeywordsName[] = u"Keywords";

// Plain tags.
inline constexpr uint32_t kSubjectTag = 0x0037001F;
inline constexpr uint32_t kImportanceTag = 0x00170003;
inline constexpr uint32_t kResponseRequestedTag = 0x0063000B;
inline constexpr uint32_t kCreationTimeTag = 0x30070040;
inline constexpr uint32_t kLastModificationTimeTag = 0x30080040;
inline constexpr uint32_t kBodyTag = 0x1000001F;
inline constexpr uint32_t kSenderNameTag = 0x0C1A001F;
inline constexpr uint32_t kSenderAddressTypeTag = 0x0C1E001F;
inline constexpr uint32_t kSenderEmailAddressTag = 0x0C1F001F;
inline constexpr uint32_t kSmtpAddressTag = 0x39FE001F;
inline constexpr uint32_t kSecondSmtpAddressTag = 0x403E001F;
inline constexpr uint32_t kRecipientDisplayNameTag = 0x5FF6001F;
inline constexpr uint32_t kInternetCodepageTag = 0x3FDE0003;
inline constexpr uint32_t kIconIndexTag = 0x10800003;

// Recipient rows.
inline constexpr uint32_t kRecipientTypeTag = 0x0C150003;
inline constexpr uint32_t kRecipientFlagsTag = 0x5FFD0003;
inline constexpr uint32_t kRecipientTrackStatusTag = 0x5FFF0003;
inline constexpr uint32_t kObjectTypeTag = 0x0FFE0003;
inline constexpr uint32_t kDisplayNameTag = 0x3001001F;
inline constexpr uint32_t kEmailAddressTag = 0x3003001F;
inline constexpr uint32_t kAddressTypeTag = 0x3002001F;

// Attachments.
inline constexpr uint32_t kAttachDataTag = 0x37010102;
inline constexpr uint32_t kAttachMethodTag = 0x37050003;
inline constexpr uint32_t kAttachLongFilenameTag = 0x3707001F;
inline constexpr uint32_t kAttachFilenameTag = 0x3704001F;
inline constexpr uint32_t kAttachMimeTag = 0x370E001F;
inline constexpr uint32_t kAttachContentIdTag = 0x3712001F;
inline constexpr uint32_t kAttachmentFlagsTag = 0x7FFD0003;

}  // namespace DraveneMIMEEngineCommon::PSTAppointment
