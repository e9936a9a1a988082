// A Mork file made of outside bytes, loaded as the database wrapper loads it: the factory's
// header check, an open thumb driven to its end, then every table of the store walked with every
// row and cell read, and the folder and message tables read through their typed accessors.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "fuzz/MorkFuzzWalk.h"
#include "sources/thunderbird/mork/TBMorkTables.h"

namespace {

void LoadThroughFactory(const std::string& path, size_t size)
{
    nsIMdbEnv* env = nullptr;
    if (MorkFuzz::Factory()->CreateEnvironment(nullptr, &env) || !env)
        std::abort();
    env->SetAutoClear(1);
    if (nsIMdbStore* store = MorkFuzz::LoadStore(env, path, size, true)) {
        MorkFuzz::StoreText(env, store);
        store->Release();
    }
    env->Release();
}

void LoadThroughWrapper(const std::string& path)
{
    try {
        TBMork::MorkDB db(std::u16string(path.begin(), path.end()));
        TBMork::FolderTable folders(db);
        if (folders.HasTable())
            for (const auto& row : folders.GetRows())
                (void)(row->GetKey().size() + row->GetFolderName().size() + row->GetOnlineName().size() +
                       row->GetHierDelim() + row->GetFlags());
        TBMork::MessageHdrTable messages(db);
        if (messages.HasTable())
            for (const auto& row : messages.GetRows())
                (void)(row->GetSubject().size() + row->GetSender().size() + row->GetMessageId().size() +
                       row->GetDate() + row->GetSize() + row->GetFlags() + row->GetMsgOffset() +
                       row->GetOfflineMsgSize() + row->GetStoreToken().size() + row->GetMessageKey());
    } catch (const std::runtime_error&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = MorkFuzz::WriteInput(data, size);
    LoadThroughFactory(path, size);
    LoadThroughWrapper(path);
    std::remove(path.c_str());
    return 0;
}
