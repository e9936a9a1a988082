#include "core/text/IMAPModifiedUTF7.h"

#include <cstdint>

#include "core/log/GlobalLog.h"
#include "core/text/Base64Alphabet.h"
#include "core/text/StringConversions.h"

namespace {

constexpr const DraveneStringUtilities::Base64Alphabet& kAlphabet = DraveneStringUtilities::kIMAPBase64Alphabet;

// Bits of UTF-16 code units on their way out as 6-bit groups, most significant first.
class Base64Run {
public:
    explicit Base64Run(std::string& out) : out_(out) {}

    void AddUnit(char16_t unit)
    {
        if (!open_) {
            out_ += '&';
            open_ = true;
        }
        bits_ = (bits_ << 16) | unit;
        pending_ += 16;
        while (pending_ >= 6) {
            pending_ -= 6;
            out_ += kAlphabet.Digit(bits_ >> pending_);
        }
        bits_ &= (1u << pending_) - 1;
    }

    void Close()
    {
        if (!open_)
            return;
        if (pending_ > 0)
            out_ += kAlphabet.Digit(bits_ << (6 - pending_));
        out_ += '-';
        open_ = false;
        bits_ = 0;
        pending_ = 0;
    }

private:
    std::string& out_;
    bool open_ = false;
    uint32_t bits_ = 0;
    int pending_ = 0;
};

// The length announced by a UTF-8 lead byte, or 0 for a byte that cannot start a sequence.
size_t SequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 0;
}

// Decodes the sequence at `at`; false when it is cut short or lands outside Unicode.
bool DecodeSequence(const std::string& text, size_t at, size_t length, char32_t& codePoint)
{
    if (length == 0 || text.size() - at < length)
        return false;
    static constexpr unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t value = static_cast<unsigned char>(text[at]) & kLeadMask[length];
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80)
            return false;
        value = (value << 6) | (next & 0x3F);
    }
    if (value > 0x10FFFF)
        return false;
    codePoint = value;
    return true;
}

}  // namespace

std::u16string DecodeIMAPModifiedUTF7(const std::string& name)
{
    std::u16string result;
    bool inRun = false;
    uint32_t bits = 0;
    int pending = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (!inRun) {
            if (c != '&') {
                result += static_cast<char16_t>(c);
            } else if (i + 1 < name.size() && name[i + 1] == '-') {
                result += u'&';
                ++i;
            } else {
                inRun = true;
                bits = 0;
                pending = 0;
            }
            continue;
        }
        if (c == '-') {
            // Bits left over are padding of this run only.
            inRun = false;
            continue;
        }
        const int value = kAlphabet.ValueOf(c);
        if (value < 0)
            return {};
        bits = (bits << 6) | static_cast<uint32_t>(value);
        pending += 6;
        if (pending >= 16) {
            pending -= 16;
            result += static_cast<char16_t>((bits >> pending) & 0xFFFF);
            bits &= (1u << pending) - 1;
        }
    }
    if (inRun)
        return {};
    return result;
}

std::string EncodeIMAPModifiedUTF7(const std::u16string& name)
{
    const std::string utf8 = DraveneStringUtilities::WideToUTF8(name);
    std::string out;
    out.reserve(utf8.size());
    Base64Run run(out);
    size_t i = 0;
    while (i < utf8.size()) {
        const size_t length = SequenceLength(static_cast<unsigned char>(utf8[i]));
        char32_t codePoint = 0;
        if (!DecodeSequence(utf8, i, length, codePoint)) {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: Invalid UTF-8 sequence encountered in '%s'\n %s^\n", utf8.c_str(),
                   std::string(i, '-').c_str());
            ++i;
            continue;
        }
        i += length;
        if (codePoint >= 0x20 && codePoint <= 0x7E) {
            run.Close();
            if (codePoint == '&')
                out += "&-";
            else
                out += static_cast<char>(codePoint);
        } else if (codePoint > 0xFFFF) {
            const char32_t offset = codePoint - 0x10000;
            run.AddUnit(static_cast<char16_t>(0xD800 + (offset >> 10)));
            run.AddUnit(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
        } else {
            run.AddUnit(static_cast<char16_t>(codePoint));
        }
    }
    run.Close();
    return out;
}
