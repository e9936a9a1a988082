#include "core/text/ScratchText.h"

#include <memory>
#include <vector>

namespace DraveneStringUtilities {

namespace {

constexpr size_t kLargestKept = 64 * 1024;

std::vector<std::unique_ptr<std::string>>& Returned()
{
    thread_local std::vector<std::unique_ptr<std::string>> returned;
    return returned;
}

}  // namespace

ScratchText::ScratchText()
{
    auto& returned = Returned();
    if (returned.empty()) {
        text_ = new std::string;
        return;
    }
    text_ = returned.back().release();
    returned.pop_back();
}

ScratchText::~ScratchText()
{
    std::unique_ptr<std::string> text(text_);
    if (text->capacity() > kLargestKept)
        std::string().swap(*text);
    else
        text->clear();
    Returned().push_back(std::move(text));
}

}  // namespace DraveneStringUtilities
