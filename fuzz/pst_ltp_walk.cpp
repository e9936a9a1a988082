// The heap, table and property walk: every folder of the hierarchy, its property bag and tables,
// every table row and cell, every message with its properties, recipients and attachments, each
// value read whole or as a stream, on a prepared builder file (see PstFuzzInput.h).
#include <cstdint>
#include <exception>

#include "fuzz/PstFuzzInput.h"
#include "pst/ltp/Folder.h"

namespace {

struct Budget {
    size_t steps = 0;
    void Spend()
    {
        if (++steps > PstFuzz::kMaxSteps)
            throw std::length_error("enough");
    }
};

void ReadAll(pstsdk::const_property_object& object, Budget& budget)
{
    for (const uint32_t tag : object.list_prop_tags()) {
        budget.Spend();
        try {
            switch (object.get_prop_type(tag)) {
            case 0x0002:
            case 0x0003:
            case 0x0004:
            case 0x000A:
            case 0x000B:
                object.read_4byte_value(tag);
                break;
            case 0x0005:
            case 0x0006:
            case 0x0007:
            case 0x0014:
            case 0x0040:
                object.read_8byte_value(tag);
                break;
            case 0x001E:
            case 0x001F:
                object.read_string_prop(tag);
                break;
            default: {
                object.get_prop_size(tag);
                auto stream = object.open_prop_stream(tag);
                char buffer[4096];
                for (size_t chunks = 0; chunks < 64 && stream.read(buffer, sizeof(buffer)) > 0; ++chunks) {
                }
            }
            }
        } catch (const std::length_error&) {
            throw;
        } catch (const std::exception&) {
        }
    }
}

void ReadTable(const std::shared_ptr<pstsdk::table_impl>& table, Budget& budget)
{
    for (uint64_t row = 0; row < table->size(); ++row) {
        budget.Spend();
        try {
            pstsdk::const_table_row r(row, table);
            table->lookup_row(r.get_row_id());
            ReadAll(r, budget);
        } catch (const std::length_error&) {
            throw;
        } catch (const std::exception&) {
        }
    }
}

void ReadMessage(const pstsdk::shared_db_ptr& db, uint32_t id, Budget& budget)
{
    const auto n = db->open_node(id);
    pstsdk::property_bag bag{pstsdk::node(n)};
    ReadAll(bag, budget);
    for (auto it = n->subnode_begin(), end = n->subnode_end(); it != end; ++it) {
        budget.Spend();
        try {
            const auto sub = n->lookup_subnode(it->nid);
            if ((it->nid & 0x1F) == 0x05) {
                pstsdk::property_bag attachment{pstsdk::node(sub)};
                ReadAll(attachment, budget);
            } else if ((it->nid & 0x1F) != 0x1F) {
                ReadTable(pstsdk::open_table(pstsdk::node(sub)), budget);
            }
        } catch (const std::length_error&) {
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
    try {
        pstsdk::pst store(DVPlatform::FromHostPath(file.path()));
        const auto db = store.get_db();
        Budget budget;
        try {
            ReadAll(const_cast<pstsdk::property_bag&>(store.get_property_bag()), budget);
        } catch (const std::length_error&) {
            throw;
        } catch (const std::exception&) {
        }
        pstsdk::walk_folder_tree(
            store.open_root_folder(),
            [&](const std::shared_ptr<pstsdk::folder>& f, size_t) {
                budget.Spend();
                try {
                    f->get_name();
                    ReadAll(const_cast<pstsdk::property_bag&>(f->get_property_bag()), budget);
                    ReadTable(f->get_hierarchy_table(), budget);
                    ReadTable(f->get_associated_contents_table(), budget);
                    const auto contents = f->get_contents_table();
                    ReadTable(contents, budget);
                    for (uint64_t row = 0; row < contents->size(); ++row) {
                        try {
                            ReadMessage(db, contents->get_row_id(row), budget);
                        } catch (const std::length_error&) {
                            throw;
                        } catch (const std::exception&) {
                        }
                    }
                } catch (const std::length_error&) {
                    throw;
                } catch (const std::exception&) {
                }
            },
            [](pstsdk::node_id, const char*) {});
    } catch (const std::exception&) {
        // Every refusal is an exception of the engine or the standard library.
    }
    return 0;
}
