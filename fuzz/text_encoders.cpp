// Mail- and archive-supplied text through the decoders, quoting, folding, date parsing and
// file-name helpers; each must stay within its input and keep its output's promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "core/files/SafeFileNames.h"
#include "core/text/Base64.h"
#include "core/text/EncodedWords.h"
#include "core/text/FromLineQuoting.h"
#include "core/text/HexAndUrl.h"
#include "core/text/QuotedPrintable.h"
#include "core/text/StringConversions.h"
#include "core/text/VCardText.h"
#include "core/time/ICalDates.h"

// Sends the same bytes through each helper in turn and aborts when a result breaks its rule. Hex
// decoding, From-line escaping and date parsing have no check on their results here, so they can
// fail only by crashing or by a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);

    std::vector<uint8_t> bytes;
    DraveneStringUtilities::Base64Decode(std::vector<char>(text.begin(), text.end()), bytes);
    // Four Base64 characters carry at most three bytes, so decoded output longer than the input
    // means bytes were made up.
    if (bytes.size() > size)
        std::abort();
    std::string reencoded = DraveneStringUtilities::Base64Encode(text.data(), text.size());
    std::vector<uint8_t> back;
    DraveneStringUtilities::Base64Decode(std::vector<char>(reencoded.begin(), reencoded.end()), back);
    if (std::string(back.begin(), back.end()) != text)
        std::abort();

    DraveneStringUtilities::HexToBytes(text, bytes);

    std::string qp;
    DraveneStringUtilities::QuotedPrintableEncode(text, qp);
    for (size_t start = 0; start < qp.size();) {
        size_t end = qp.find("\r\n", start);
        // The limit leaves out the line break. The last line may have none and then runs to the
        // end: in "ab\r\ncd" the lines measured are 0 to 2 and 4 to 6.
        if ((end == std::string::npos ? qp.size() : end) - start > 76)
            std::abort();
        start = end == std::string::npos ? qp.size() : end + 2;
    }

    std::string header = text;
    DraveneStringUtilities::EncodeRFC2047IfNeeded(header);
    // A line break left in the value would end the header early and let mail text start a new one.
    if (header.find_first_of("\r\n") != std::string::npos)
        std::abort();

    std::string folded = DraveneStringUtilities::FoldLongLines(text);
    for (size_t start = 0; start < folded.size();) {
        size_t end = folded.find("\r\n", start);
        if ((end == std::string::npos ? folded.size() : end) - start > 75)
            std::abort();
        start = end == std::string::npos ? folded.size() : end + 2;
    }

    DraveneStringUtilities::EscapeFromLineState state;
    std::ostringstream quoted;
    size_t half = size / 2;
    DraveneStringUtilities::EscapeFromLines(data, half, false, state, quoted);
    // Both calls share one state, so a line cut at the middle has to be recognised across the two
    // pieces.
    DraveneStringUtilities::EscapeFromLines(data + half, size - half, true, state, quoted);

    bool dateOnly = false;
    Utilities::ParseICalDateTimeWithTZID(text, text.substr(0, 16), dateOnly);

    std::u16string name = DraveneStringUtilities::UTF8ToWide(text);
    Utilities::SanitizeFileName(name, u'_');
    // Both lengths count: 100 CJK characters are 100 UTF-16 units but 300 UTF-8 bytes.
    if (name.empty() || name == u"." || name == u".." || name.size() > 224 ||
        DraveneStringUtilities::WideToUTF8(name).size() > 255)
        std::abort();
    for (char16_t c : name)
        if (c == u'/' || c == u'\\' || c < 0x20)
            std::abort();
    return 0;
}
