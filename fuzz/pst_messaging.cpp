// The messaging walk: every folder's sub-folders and messages through the messaging objects, every
// property of every message, recipient and attachment (multi-valued ones element by element),
// every attachment's bytes as a stream and every embedded message down to the depth guard, on a
// prepared file (see PstFuzzInput.h).
#include <cstdint>
#include <exception>

#include "fuzz/PstFuzzInput.h"
#include "pst/messaging/Message.h"
#include "pst/messaging/TimeValues.h"

namespace {

// Thrown when the step budget is spent; nothing of the engine throws it.
struct BudgetSpent {};

struct Budget {
    size_t steps = 0;
    void Spend()
    {
        if (++steps > PstFuzz::kMaxSteps)
            throw BudgetSpent{};
    }
};

void ReadValues(pstsdk::const_property_object& object, Budget& budget)
{
    for (const uint32_t tag : object.list_prop_tags()) {
        budget.Spend();
        try {
            const uint16_t type = uint16_t(tag);
            if (type == 0x101E || type == 0x101F) {
                object.read_mv_string_prop(tag);
            } else if (type == 0x1102) {
                object.read_mv_binary_prop(tag);
            } else if (type == 0x1040 || type == 0x1007) {
                object.read_mv_time_prop(tag);
            } else if (type & 0x1000) {
                object.read_mv_int64_prop(tag);
            } else if (type == 0x0007 || type == 0x0040) {
                pstsdk::ReadPSTTimeAsUnixSeconds(object, tag);
            } else if (type == 0x001E || type == 0x001F) {
                object.read_string_prop(tag);
            } else if (type == 0x0102 || type == 0x000D) {
                pstsdk::hnid_istream in(object.open_prop_stream(tag));
                char buffer[4096];
                for (size_t chunks = 0; chunks < 64 && in.read(buffer, sizeof buffer); ++chunks)
                    budget.Spend();
            }
        } catch (const BudgetSpent&) {
            throw;
        } catch (const std::exception&) {
        }
    }
}

void ReadMessage(const std::shared_ptr<pstsdk::message>& m, Budget& budget)
{
    ReadValues(m->get_property_bag(), budget);
    try {
        if (m->recipient_count() > 0)
            for (auto it = m->recipient_begin(); it != m->recipient_end(); ++it)
                ReadValues(**it, budget);
    } catch (const BudgetSpent&) {
        throw;
    } catch (const std::exception&) {
    }
    if (m->attachment_count() == 0)
        return;
    for (auto it = m->attachment_begin(); it != m->attachment_end(); ++it) {
        budget.Spend();
        try {
            auto a = *it;
            ReadValues(a->get_property_bag(), budget);
            ReadMessage(a->open_as_message(), budget);
        } catch (const BudgetSpent&) {
            throw;
        } catch (const std::exception&) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const PstFuzz::PreparedFile file(data, size);
    if (!file.ok())
        return 0;
    Budget budget;
    try {
        pstsdk::pst store(DVPlatform::FromHostPath(file.path()));
        pstsdk::walk_folder_tree(
            store.open_root_folder(),
            [&](const std::shared_ptr<pstsdk::folder>& f, size_t) {
                budget.Spend();
                try {
                    for (auto it = f->subfolder_begin(); it != f->subfolder_end(); ++it)
                        budget.Spend();
                    for (auto it = f->message_begin(); it != f->message_end(); ++it) {
                        try {
                            ReadMessage(*it, budget);
                        } catch (const BudgetSpent&) {
                            throw;
                        } catch (const std::exception&) {
                        }
                    }
                } catch (const BudgetSpent&) {
                    throw;
                } catch (const std::exception&) {
                }
            },
            [](pstsdk::node_id, const char*) {});
    } catch (const BudgetSpent&) {
    } catch (const std::exception&) {
        // Every refusal is an exception of the engine or the standard library.
    }
    return 0;
}
