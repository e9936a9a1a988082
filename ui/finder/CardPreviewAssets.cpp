#include "ui/finder/CardPreviewAssets.h"

#include <QDateTime>

#include <map>
#include <sstream>
#include <vector>

#include "assets/Asset.h"
#include "assets/cards/ICSToCalendarEventViewConverter.h"
#include "assets/cards/VCFToContactViewConverter.h"
#include "core/types/OperationResultCode.h"
#include "streams/ContainerData.h"
#include "streams/LockedData.h"
#include "ui/finder/DVUIProperty.h"
#include "ui/finder/PreviewItemReader.h"
#include "ui/framework/ItemObjectList.h"

using namespace DraveneMIMEEngineCommon;

namespace {

std::string Utf8(const std::u16string& text)
{
    return QString::fromStdU16String(text).toStdString();
}

LockedData<DVDataStreamIn> StreamOf(const std::string& text)
{
    auto data = std::make_shared<DVByteVectorData>(std::make_shared<std::vector<uint8_t>>(text.begin(), text.end()));
    return MakeLockedData(std::shared_ptr<DVDataStreamIn>(data));
}

DVUISection* AddSection(ItemObjectList* sections, const char* title, const char* icon)
{
    auto* section = new DVUISection(sections->parent(), icon, title);
    sections->AddObject(static_cast<QObject*>(section));
    return section;
}

// Home, work and other entries in that order, each category in file order.
void AddByCategory(DVUISection* section, const std::map<int, std::vector<std::u16string>>& entries)
{
    static const char* const kLabels[] = {"Home:", "Work:", "Other:"};
    for (int category = 0; category < 3; ++category) {
        auto found = entries.find(category);
        if (found == entries.end())
            continue;
        for (const auto& value : found->second)
            DVUISection::AddProperty(section, kLabels[category], Utf8(value));
    }
}

std::string DateText(int64_t seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds).date().toString(Qt::TextDate).toStdString();
}

// An event's moment as the user's clock shows it: its date, and its time of day unless it is a
// whole day (or not there at all).
std::string MomentText(int64_t seconds, bool wholeDay)
{
    if (wholeDay || seconds == 0)
        return DateText(seconds);
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(seconds);
    return DateText(seconds) + " " + moment.time().toString(QStringLiteral("HH:mm")).toStdString();
}

}  // namespace

ContactPreviewAsset::ContactPreviewAsset(QObject* parent, DataFinderAssetInfoPtr row) : QObject(parent)
{
    auto contact = std::dynamic_pointer_cast<IContactAsset>(row ? VMRAppCommon::RetrievePreviewItem(*row) : nullptr);
    if (!contact)
        return;
    std::ostringstream text;
    if (contact->ConvertToVCF(text, 3, nullptr, nullptr) != 0)
        return;
    Read(text.str());
}

ContactPreviewAsset::ContactPreviewAsset(QObject* parent, const std::string& vcard) : QObject(parent)
{
    Read(vcard);
}

void ContactPreviewAsset::Read(const std::string& vcard)
{
    VCFToContactViewConverter view;
    if (view.Parse(StreamOf(vcard)) != DraveneCommon::OperationSuccess)
        return;
    name_ = QString::fromStdU16String(view.DisplayName);
    title_ = QString::fromStdU16String(view.Title);
    org_ = QString::fromStdU16String(view.Company);
    auto* sections = new ItemObjectList(this, nullptr);
    AddByCategory(AddSection(sections, "Phones:", "qrc:/Common/Resources/phone_64.png"), view.Phones);
    AddByCategory(AddSection(sections, "Emails:", "qrc:/Common/Resources/envelope_64.png"), view.Emails);
    AddByCategory(AddSection(sections, "Addresses:", "qrc:/Common/Resources/location_64.png"), view.Addresses);
    DVUISection::AddProperty(AddSection(sections, "Notes:", "qrc:/Common/Resources/notes_64.png"), "", Utf8(view.Note));
    sections_ = sections;
}

QObject* ContactPreviewAsset::GetSectionsObject() const
{
    return sections_;
}

CalendarPreviewAsset::CalendarPreviewAsset(QObject* parent, DataFinderAssetInfoPtr row) : QObject(parent)
{
    auto event = std::dynamic_pointer_cast<ICalendarEventAsset>(row ? VMRAppCommon::RetrievePreviewItem(*row) : nullptr);
    if (!event)
        return;
    std::ostringstream text;
    if (event->ConvertToICS(text, 0, false, nullptr, nullptr) != 0)
        return;
    Read(text.str());
}

CalendarPreviewAsset::CalendarPreviewAsset(QObject* parent, const std::string& ics) : QObject(parent)
{
    Read(ics);
}

void CalendarPreviewAsset::Read(const std::string& ics)
{
    ICSToCalendarEventViewConverter view;
    if (view.Parse(StreamOf(ics)) != DraveneCommon::OperationSuccess)
        return;
    subject_ = QString::fromStdU16String(view.Summary);
    location_ = QString::fromStdU16String(view.Location);
    org_ = QString::fromStdU16String(view.OrganizerName);
    auto* sections = new ItemObjectList(this, nullptr);
    DVUISection* attendees = AddSection(sections, "Attendees:", "qrc:/Common/Resources/person_64.png");
    for (const auto& [name, address] : view.Attendees)
        DVUISection::AddProperty(attendees, "", Utf8(name) + " <" + Utf8(address) + ">");
    DVUISection* dates = AddSection(sections, "", "qrc:/Common/Resources/calendar_64.png");
    DVUISection::AddProperty(dates, "Start:", MomentText(view.StartTime, view.StartIsDate));
    DVUISection::AddProperty(dates, "End:", MomentText(view.EndTime, view.EndIsDate));
    DVUISection::AddProperty(AddSection(sections, "Notes:", "qrc:/Common/Resources/notes_64.png"), "",
                             Utf8(view.Description));
    sections_ = sections;
}

QObject* CalendarPreviewAsset::GetSectionsObject() const
{
    return sections_;
}
