// The in-memory MAPI's message loader on hostile text: it refuses or loads, never crashes, and
// bounds sizes and nesting. What it loads dumps to a text that loads back to the same dump, and
// nothing the provider handed out is left alive.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/mapisim/SimJson.h"
#include "tests/mapisim/SimProvider.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        mapisim::Provider provider;
        {
            auto store = provider.CreateStore();
            std::string error;
            IMessage* message =
                mapisim::LoadMessage(store, std::string(reinterpret_cast<const char*>(data), size), error);
            if (message) {
                const std::string dump = mapisim::DumpMessage(message);
                IMessage* again = mapisim::LoadMessage(store, dump, error);
                if (!again || mapisim::DumpMessage(again) != dump)
                    std::abort();
                again->Release();
                message->Release();
            }
        }
        if (!provider.LeakReport().empty())
            std::abort();
    }
    return 0;
}
