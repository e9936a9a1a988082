// The preview of a calendar event: subject, location and organiser, then attendees, dates and
// notes.
import QtQuick

CardAssetView {
    defaultImage: "qrc:/Common/Resources/calendar_64.png"
    line1: data_ ? data_.subject : ""
    line2: data_ ? data_.location : ""
    line3: data_ ? data_.org : ""
}
