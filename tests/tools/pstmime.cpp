// pstmime eml|mbox FILE OUT: every message of a PST or OST file through the PST-to-RFC 822
// converter, as the backup converts it: with "eml" one file per message (OUT/<folder path>/<n>.eml),
// with "mbox" one mbox file per folder (OUT/<folder path>/mbox). Prints the number of messages
// converted and of those that failed; exits 1 when any failed or the folder tree was damaged.
// pstmime vcf FILE OUT: every contact through the PST-to-vCard converter, one OUT/<folder path>/
// contacts.vcf per folder; pstmime ics FILE OUT: every appointment and task through the
// PST-to-iCalendar converter, one OUT/<folder path>/items.ics per folder. For the benchmark scripts and reviewers, not part of the product.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "converters/calendar/PSTAppointmentToICSConverter.h"
#include "converters/contacts/PSTContactToVCFConverter.h"
#include "converters/mail/PSTMessageConversion.h"
#include "core/log/GlobalLog.h"
#include "core/text/CodePageRegistry.h"
#include "core/text/StringConversions.h"
#include "platform/HostPath.h"
#include "pst/ltp/Folder.h"
#include "pst/messaging/Message.h"
#include "pst/ndb/DbContext.h"
#include "streams/MimeLibrary.h"

namespace fs = std::filesystem;

namespace {

// A folder name as one path element.
std::string PathElement(const std::u16string& name)
{
    std::string out = DraveneStringUtilities::WideToUTF8(name);
    for (char& c : out)
        if (c == '/' || c == '\0')
            c = '_';
    if (out.empty() || out == "." || out == "..")
        out = "_" + out;
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc == 4 ? argv[1] : "";
    if (mode != "eml" && mode != "mbox" && mode != "vcf" && mode != "ics") {
        std::fprintf(stderr, "usage: %s eml|mbox|vcf|ics FILE OUT\n", argv[0]);
        return 2;
    }
    const bool mbox = mode == "mbox";
    const bool vcf = mode == "vcf";
    const bool ics = mode == "ics";
    DraveneMIMEEngineCommon::InitMimeLibrary();
    try {
        auto db = pstsdk::open_db_file(DVPlatform::FromHostPath(argv[2]), true);
        if (!db) {
            std::fprintf(stderr, "pstmime: not a PST or OST file\n");
            return 1;
        }
        const bool unicode = db->format_version() > 19;
        const auto encoding = DraveneStringUtilities::EncodingForCodePage(1252);
        pstsdk::pst file(db);
        size_t converted = 0;
        size_t failed = 0;
        int status = 0;
        std::vector<std::string> path;
        pstsdk::walk_folder_tree(
            file.open_root_folder(),
            [&](const std::shared_ptr<pstsdk::folder>& folder, size_t depth) {
                path.resize(depth);
                if (depth > 0)
                    path[depth - 1] = PathElement(folder->get_name());
                fs::path directory = argv[3];
                for (const auto& element : path)
                    directory /= element;
                fs::create_directories(directory);
                std::ofstream box;
                if (mbox)
                    box.open(directory / "mbox", std::ios::binary);
                size_t number = 0;
                // A folder whose items cannot be listed, and a message that cannot be read, are
                // counted and named; the walk goes on, as a backup's does.
                std::optional<pstsdk::message_iterator> it, end;
                try {
                    it.emplace(folder->message_begin());
                    end.emplace(folder->message_end());
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "pstmime: the items of folder node 0x%x cannot be listed: %s\n",
                                 unsigned(folder->get_id()), e.what());
                    status = 1;
                    return;
                }
                for (; *it != *end; ++*it) {
                    ++number;
                    try {
                        if (vcf || ics) {
                            const std::shared_ptr<pstsdk::message> item = **it;
                            const auto& bag = item->get_property_bag();
                            const DVWString itemClass = bag.prop_exists(0x001A001F) ? bag.read_string_prop(0x001A001F) : u"";
                            const bool wanted = vcf ? itemClass.rfind(u"IPM.Contact", 0) == 0
                                                    : itemClass.rfind(u"IPM.Appointment", 0) == 0 ||
                                                          itemClass.rfind(u"IPM.Task", 0) == 0;
                            if (!wanted)
                                continue;
                            if (!box.is_open())
                                box.open(directory / (vcf ? "contacts.vcf" : "items.ics"), std::ios::binary);
                            const int result =
                                vcf ? DraveneMIMEEngineCommon::ConvertPSTContactToVCF(box, *item, file, unicode, 1252)
                                    : DraveneMIMEEngineCommon::ConvertPSTAppointmentToICS(box, *item, file, unicode, 1252);
                            if (result == 0)
                                ++converted;
                            else
                                ++failed;
                            continue;
                        }
                        std::ofstream single;
                        if (!mbox)
                            single.open(directory / (std::to_string(number) + ".eml"), std::ios::binary);
                        std::ostream& out = mbox ? static_cast<std::ostream&>(box) : single;
                        if (DraveneMIMEEngineCommon::ConvertPSTMessageToMIME(out, ***it, unicode, encoding, mbox) == 0)
                            ++converted;
                        else
                            ++failed;
                    } catch (const std::exception& e) {
                        std::fprintf(stderr, "pstmime: message %zu of folder node 0x%x: %s\n", number,
                                     unsigned(folder->get_id()), e.what());
                        ++failed;
                    }
                }
            },
            [&](pstsdk::node_id id, const char* reason) {
                std::fprintf(stderr, "pstmime: %s at folder node 0x%x\n", reason, id);
                status = 1;
            });
        std::printf("converted %zu failed %zu\n", converted, failed);
        return failed == 0 ? status : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pstmime: %s\n", e.what());
        return 1;
    }
}
