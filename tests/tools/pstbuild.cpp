// Writes a builder PST or OST file for manual checks, the acceptance runs and the benchmarks:
//   pstbuild OUT ansi|unicode|ost none|permute|cyclic FOLDERS MESSAGES [LONG-BODY-EVERY
//            [BIG-ATTACHMENT-EVERY BIG-ATTACHMENT-MAX]]
// With the last two, every BIG-ATTACHMENT-EVERY-th message (counted over the whole file) gets one
// more attachment of 1 to BIG-ATTACHMENT-MAX bytes, its size and bytes fixed by its number.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/pstbuilder/StoreBuilder.h"

using namespace VelmoorTest::PstBuilder;

namespace {

void AddBigAttachments(std::vector<FolderSpec>& folders, size_t every, size_t largest)
{
    size_t number = 0;
    for (auto& folder : folders) {
        for (auto& message : folder.messages) {
            if (++number % every != 0)
                continue;
            uint32_t state = uint32_t(number) * 2654435761u + 7;
            AttachmentSpec a;
            a.filename = "big" + std::to_string(number) + ".bin";
            a.payload.resize(1 + size_t((uint64_t(number) * 2654435761u) % largest));
            for (auto& b : a.payload) {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                b = uint8_t(state);
            }
            message.attachments.push_back(std::move(a));
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 6 && argc != 7 && argc != 9) {
        std::fprintf(stderr,
                     "usage: %s OUT ansi|unicode|ost none|permute|cyclic FOLDERS MESSAGES [LONG-BODY-EVERY "
                     "[BIG-ATTACHMENT-EVERY BIG-ATTACHMENT-MAX]]\n",
                     argv[0]);
        return 2;
    }
    StoreOptions options;
    const std::string variant = argv[2];
    const std::string crypt = argv[3];
    options.ndb.variant = variant == "ansi" ? Variant::Ansi : variant == "ost" ? Variant::Ost2013 : Variant::Unicode;
    options.ndb.crypt = crypt == "none" ? Crypt::None : crypt == "cyclic" ? Crypt::Cyclic : Crypt::Permute;
    const size_t longBodyEvery = argc >= 7 ? std::strtoul(argv[6], nullptr, 10) : 5;
    auto folders = GenerateFolders(std::strtoul(argv[4], nullptr, 10), std::strtoul(argv[5], nullptr, 10), 1, longBodyEvery);
    if (argc == 9) {
        const size_t every = std::strtoul(argv[7], nullptr, 10);
        const size_t largest = std::strtoul(argv[8], nullptr, 10);
        if (every != 0 && largest != 0)
            AddBigAttachments(folders, every, largest);
    }
    WriteBytes(argv[1], BuildStore(options, folders));
    return 0;
}
