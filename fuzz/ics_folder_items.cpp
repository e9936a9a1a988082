// Bytes as a file of a calendar folder, read through the folder's iterator. The bytes drive a
// generator of calendar lines (nesting that may be unbalanced, shared UIDs, zones, case and
// line-end variants, any printable text as property values); each BEGIN:VEVENT line is followed
// by a numbered marker property. Checked: the walk ends, and every marker of an event that the
// calendar's nesting makes an event of its own, or places inside one, lands in exactly one item.
// (Events inside a zone or another component are not events of the calendar.)
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "assets/AssetQueryResults.h"
#include "core/log/GlobalLog.h"
#include "platform/HostPath.h"
#include "sources/vcard-ical/ICSAssetFolder.h"

using namespace DraveneMIMEEngineCommon;

namespace {

std::string WorkFolder()
{
    static std::string folder = [] {
        char name[] = "/tmp/velmoor-fuzz-ics-XXXXXX";
        const char* made = ::mkdtemp(name);
        return std::string(made != nullptr ? made : "/tmp");
    }();
    return folder;
}

struct Line {
    const char* text;
    int kind;  // 0 property, 1 BEGIN, 2 END
    const char* component;
};

const Line kLines[] = {
    {"BEGIN:VCALENDAR", 1, "VCALENDAR"}, {"END:VCALENDAR", 2, "VCALENDAR"}, {"BEGIN:VEVENT", 1, "VEVENT"},
    {"begin:vevent", 1, "VEVENT"},       {"END:VEVENT", 2, "VEVENT"},       {"BEGIN:VTIMEZONE", 1, "VTIMEZONE"},
    {"END:VTIMEZONE", 2, "VTIMEZONE"},   {"BEGIN:VALARM", 1, "VALARM"},     {"END:VALARM", 2, "VALARM"},
    {"BEGIN:VTODO", 1, "VTODO"},         {"END:VTODO", 2, "VTODO"},         {"BEGIN ;X=1: VEVENT ", 1, "VEVENT"},
    {"END", 2, ""},                      {"VERSION:2.0", 0, ""},            {"RECURRENCE-ID:20240101T000000Z", 0, ""},
};
constexpr size_t kFixedLines = sizeof(kLines) / sizeof(kLines[0]);

bool IsEvent(const char* component)
{
    return std::string(component) == "VEVENT";
}

// Follows the calendar's nesting: which BEGIN lines open a component of the calendar's own.
class NestingModel {
public:
    // True when the event this BEGIN line opens must land in exactly one item.
    bool Begin(const char* component)
    {
        ++depth_;
        if (block_ != Outside)
            return block_ == InEvent && IsEvent(component);
        if (std::string(component) == "VCALENDAR")
            return false;
        blockDepth_ = depth_;
        block_ = IsEvent(component) ? InEvent : Other;
        return block_ == InEvent;
    }
    void End()
    {
        if (depth_ > 0)
            --depth_;
        if (block_ != Outside && depth_ == blockDepth_ - 1)
            block_ = Outside;
    }

private:
    enum { Outside, InEvent, Other } block_ = Outside;
    size_t depth_ = 0;
    size_t blockDepth_ = 0;
};

size_t CountOf(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DraveneCommon::LogLevel = 1000;
    std::string text;
    NestingModel model;
    std::map<int, bool> markers;  // marker number -> must land once
    const char* const ends[] = {"\r\n", "\n", "\r"};
    for (size_t i = 0; i + 1 < size; i += 2) {
        const uint8_t op = data[i];
        const uint8_t arg = data[i + 1];
        const char* end = ends[arg % 3];
        const size_t choice = op % (kFixedLines + 4);
        if (choice < kFixedLines) {
            const Line& line = kLines[choice];
            text += std::string(line.text) + end;
            if (line.kind == 1) {
                const bool checked = model.Begin(line.component);
                if (IsEvent(line.component)) {
                    const int number = static_cast<int>(markers.size());
                    markers[number] = checked;
                    text += "X-MARK:" + std::to_string(number) + "!\r\n";
                }
            } else if (line.kind == 2) {
                model.End();
            }
        } else if (choice == kFixedLines) {
            text += "UID:u" + std::to_string(arg % 4) + end;
        } else if (choice == kFixedLines + 1) {
            text += "DTSTART;TZID=z" + std::to_string(arg % 3) + ":20240101T000000" + end;
        } else if (choice == kFixedLines + 2) {
            text += "TZID:z" + std::to_string(arg % 3) + end;
        } else {
            // Printable text as a property value, possibly folded onto a continuation line. A marker
            // ends in "!", which no value holds, so a value cannot pass for an event's marker.
            std::string value;
            for (size_t j = 0; j < arg % 16 && i + 2 < size; ++j, ++i) {
                const char c = static_cast<char>(data[i + 2]);
                value += (c >= 0x20 && c < 0x7F && c != '!') ? c : '?';
            }
            text += "X-TEXT:" + value + (arg & 1 ? "\r\n  more" : "") + end;
        }
    }

    const std::string file = WorkFolder() + "/f.ics";
    if (FILE* out = std::fopen(file.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
    }
    auto folder = std::make_shared<ICSAssetFolder>(DVPlatform::FromHostPath(WorkFolder()), std::weak_ptr<IAssetStore>(),
                                                   std::weak_ptr<AssetFolderBase>(), true, false, false);
    auto iterator = folder->GetAssetIterator(0, nullptr, nullptr, nullptr);
    iterator->Initialize();
    std::string all;
    size_t steps = 0;
    for (; iterator->IsValid(); iterator->Increment()) {
        if (++steps > markers.size() + 1)
            std::abort();  // more items than events: the walk does not end
        auto result = iterator->Dereference();
        auto event = std::dynamic_pointer_cast<ICalendarEventAsset>(result->GetAsset());
        // Only a calendar too large to split within its memory bound may be refused whole.
        if (result->GetStatusCode() != 0 && text.size() > (size_t(1) << 20))
            return 0;
        if (result->GetStatusCode() != 0 || !event)
            std::abort();
        std::ostringstream out;
        event->ConvertToICS(out, 0, false, nullptr, nullptr);
        all += out.str();
    }
    for (const auto& [number, checked] : markers) {
        if (checked && CountOf(all, "X-MARK:" + std::to_string(number) + "!") != 1) {
            std::fprintf(stderr, "event %d landed %zu times\n", number, CountOf(all, "X-MARK:" + std::to_string(number) + "!"));
            std::abort();
        }
    }
    return 0;
}
