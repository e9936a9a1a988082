// Typed or pasted criteria of a token field: any text, with tabs and line breaks between the
// criteria, split by the finder's parser at the first colon.
#include <cstddef>
#include <cstdint>
#include <string>

#include <QString>

#include "ui/framework/DVTokenFieldModel.h"
#include "ui/framework/ListItems.h"

namespace {

std::pair<std::string, std::string> SplitAtFirstColon(const std::string& text)
{
    const auto colon = text.find(':');
    if (colon == std::string::npos)
        return {std::string(), text};
    return {text.substr(0, colon), text.substr(colon + 1)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    DVTokenFieldModel model;
    model.SetTokenParser(SplitAtFirstColon);
    const auto tokens = model.ParseTokens(text);
    for (LabelValueItem* token : tokens) {
        // Each token is one trimmed, non-blank criterion of the text, without separators; a
        // criterion without a colon comes back as a value without a label.
        const QString withColon = token->GetLabel() + QLatin1Char(':') + token->GetValue();
        const QString criterion = token->GetLabel().isEmpty() && !text.contains(withColon) ? token->GetValue() : withColon;
        if (criterion.trimmed().isEmpty() || criterion != criterion.trimmed() || criterion.contains(QLatin1Char('\t')) ||
            criterion.contains(QLatin1Char('\n')) || !text.contains(criterion))
            __builtin_trap();
        delete token;
    }
    return 0;
}
