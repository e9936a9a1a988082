// The USB auto-snapshot rows of the profile settings: a drive registered twice, removal, and the
// rows handed to the save in list order with their current "Start auto copy".
#include "ui/settings/USBConfigRows.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "tests/ui/framework/UiTestSupport.h"
#include "ui/framework/ItemObjectList.h"
#include "ui/settings/USBDriveRegistrationViewModel.h"

namespace {

using namespace VMRAppCommon;
using VelmoorUiTest::UiTest;

USBConfigInfo Row(const std::string& label, const std::string& uid, bool autoStart)
{
    return {label, uid, autoStart, "agent", "profile"};
}

std::vector<std::string> Labels(const ItemObjectList& list)
{
    std::vector<std::string> labels;
    for (const auto& row : USBConfigRows(list))
        labels.push_back(row.USBLabel);
    return labels;
}

class USBRows : public UiTest {};

TEST_F(USBRows, ADriveRegisteredAgainKeepsOneRowTheNewerAtTheEnd)
{
    ItemObjectList list(nullptr, nullptr);
    AddUSBConfigRow(list, Row("Stick", "c-1", false));
    AddUSBConfigRow(list, Row("Disk", "c-2", true));
    AddUSBConfigRow(list, Row("Stick again", "c-1", true));
    EXPECT_EQ(Labels(list), (std::vector<std::string> {"Disk", "Stick again"}));
    const auto rows = USBConfigRows(list);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].ConfigurationUID, "c-1");
    EXPECT_TRUE(rows[1].AutoStartCopy);
    EXPECT_EQ(rows[1].AgentUID, "agent");
    EXPECT_EQ(rows[1].ProfileUID, "profile");
}

TEST_F(USBRows, RemovalAndTheCurrentAutoCopyChoice)
{
    ItemObjectList list(nullptr, nullptr);
    AddUSBConfigRow(list, Row("A", "c-1", false));
    AddUSBConfigRow(list, Row("B", "c-2", false));
    AddUSBConfigRow(list, Row("C", "c-3", true));
    auto* b = qobject_cast<USBConfigInfoItem*>(list.getObjectAtIndex(1));
    auto* c = qobject_cast<USBConfigInfoItem*>(list.getObjectAtIndex(2));
    ASSERT_TRUE(b && c);
    EXPECT_EQ(b->GetUSBLabel(), QStringLiteral("B"));

    QSignalSpy changed(b, &USBConfigInfoItem::autoStartCopyChanged);
    b->SetAutoStartCopy(true);
    // Written again with the same value, the row still tells the view.
    b->SetAutoStartCopy(true);
    EXPECT_EQ(changed.count(), 2);
    c->SetAutoStartCopy(false);

    RemoveUSBConfigRow(list, qobject_cast<USBConfigInfoItem*>(list.getObjectAtIndex(0)));
    const auto rows = USBConfigRows(list);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].USBLabel, "B");
    EXPECT_TRUE(rows[0].AutoStartCopy);
    EXPECT_EQ(rows[1].USBLabel, "C");
    EXPECT_FALSE(rows[1].AutoStartCopy);
}

}  // namespace
