// One e-mail item of an Outlook for Mac archive as RFC 822 text: the stored source when the item
// keeps one, else a message built from the item's fields with its attachment files from the
// archive. The EML form ends every line with CR LF; the MBOX form with LF and quotes "From " lines.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "assets/Asset.h"
#include "sources/olm/OLMEmailMessage.h"
#include "sources/olm/OLMFileProxy.h"

namespace DraveneMIMEEngineCommon {

class OLMMessageToRFCConverter {
public:
    // Content flags and top-level kinds.
    static constexpr uint32_t kPlainOnly = 1;
    static constexpr uint32_t kRelated = 4;
    static constexpr uint32_t kMixed = 8;
    static constexpr uint32_t kAlternative = 16;

    // `seed` numbers the boundaries (the clock when 0): equal seeds give equal text.
    OLMMessageToRFCConverter(bool writeFromLine, bool mbox, int32_t seed);
    virtual ~OLMMessageToRFCConverter() = default;

    // 0 when the whole message was written; 2, with nothing written, for a null item or when an
    // attachment present in the item could not be copied from the archive.
    virtual int ConvertWithSubjectPrefix(std::ostream& out, OLMEmailMessage* message,
                                         const std::optional<std::string>& subjectPrefix,
                                         const std::shared_ptr<OLMFileProxy>& reader, CancelPtr cancel,
                                         LoggerPtr logger);
    virtual int Convert(std::ostream& out, OLMEmailMessage* message, const std::shared_ptr<OLMFileProxy>& reader,
                        CancelPtr cancel, LoggerPtr logger);

private:
    void WriteHeaders(std::ostream& out, OLMEmailMessage& message, const std::optional<std::string>& subjectPrefix);
    void WriteRecipientHeaders(std::ostream& out, OLMEmailMessage& message) const;
    void WriteStructure(std::ostream& out);
    void WriteBodies(std::ostream& out, OLMEmailMessage& message) const;
    bool WriteAttachments(std::ostream& out, OLMEmailMessage& message, OLMFileProxy* reader) const;
    bool WriteFileAttachmentPart(std::ostream& out, const OLMAttachment& attachment, bool isInline,
                                 std::optional<uint64_t> locator, OLMFileProxy* reader) const;
    bool WriteMessageAttachmentPart(std::ostream& out, const OLMAttachment& attachment, uint64_t locator,
                                    OLMFileProxy& reader) const;
    void WriteText(std::ostream& out, std::string_view text) const;
    std::string Boundary(uint32_t kind) const;

    bool writeFromLine_;
    bool mbox_;
    const char* lineEnd_;
    int32_t counter_;
    int32_t boundaryNumber_ = 0;
    uint32_t contentFlags_ = 0;
    uint32_t topKind_ = 0;
};

}  // namespace DraveneMIMEEngineCommon
