/*
 * Registers stub converters under various names and checks which one the center offers as default,
 * then that the shared instance stays the same object. Converters are told apart by pointer alone,
 * so the stub's conversion is never run.
 */
#include <gtest/gtest.h>

#include <memory>

#include "core/files/PDFFormatConversionCenter.h"

using namespace DraveneMIMEEngineCommon;

namespace {

class StubConverter : public IPDFFormatConverter {
public:
    bool ConvertAssetToPDF(std::shared_ptr<IAsset>, std::string, std::shared_ptr<IAssetFolder>,
                           std::shared_ptr<DraveneCommon::ICancelable>, std::shared_ptr<DraveneCommon::ILogger>) override
    {
        return true;
    }
};

}  // namespace

TEST(PDFFormatConversionCenter, DefaultIsFirstByNameAndNamesAreKept)
{
    PDFFormatConversionCenter center;
    EXPECT_EQ(center.GetDefaultConverter(), nullptr);
    // "0" sorts before the other names used here, so a null entry that was stored after all would
    // surface as the default in the later checks.
    EXPECT_FALSE(center.RegisterConverter("0", nullptr));
    EXPECT_EQ(center.GetDefaultConverter(), nullptr);

    auto b = std::make_shared<StubConverter>();
    auto a = std::make_shared<StubConverter>();
    auto other = std::make_shared<StubConverter>();
    EXPECT_TRUE(center.RegisterConverter("b", b));
    EXPECT_EQ(center.GetDefaultConverter(), b);
    EXPECT_TRUE(center.RegisterConverter("a", a));
    EXPECT_EQ(center.GetDefaultConverter(), a);
    // The first holder of a name keeps it; a second registration is refused, not swapped in.
    EXPECT_FALSE(center.RegisterConverter("a", other));
    EXPECT_EQ(center.GetDefaultConverter(), a);
    // Byte order: upper case sorts before lower case, and a high byte after both.
    auto upper = std::make_shared<StubConverter>();
    // The first bytes are 0x5A for "Z", 0x61 for "a" and 0xC3 here. Compared as signed values,
    // 0xC3 would be negative and this entry would wrongly become the default.
    EXPECT_TRUE(center.RegisterConverter("\xC3\xA9", other));
    EXPECT_TRUE(center.RegisterConverter("Z", upper));
    EXPECT_EQ(center.GetDefaultConverter(), upper);
}

TEST(PDFFormatConversionCenter, OneInstanceForTheProcess)
{
    auto first = PDFFormatConversionCenter::Instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(PDFFormatConversionCenter::Instance(), first);
}
