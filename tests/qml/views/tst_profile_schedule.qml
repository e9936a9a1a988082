import QtQuick
import QtTest
import "../../../qml"

Item {
    id: root
    ProfileScheduleRules { id: rules }

    TestCase {
        name: "ProfileScheduleRules"

        function test_timeText_data() {
            return [
                { tag: "midnight", minutes: 0, text: "12 : 00" },
                { tag: "morning", minutes: 9 * 60 + 5, text: "09 : 05" },
                { tag: "noon", minutes: 12 * 60, text: "12 : 00" },
                { tag: "evening", minutes: 21 * 60 + 30, text: "09 : 30" },
            ]
        }
        function test_timeText(row) {
            compare(rules.timeText(row.minutes), row.text)
        }

        // Typed text, the cursor where editing ended, the stored time, the completed time.
        function test_completion_data() {
            return [
                { tag: "as typed, morning", text: "09 : 30", cursor: 7, stored: 0, minutes: 9 * 60 + 30 },
                { tag: "as typed, kept in the afternoon", text: "09 : 30", cursor: 7, stored: 800, minutes: 21 * 60 + 30 },
                { tag: "empty parts count 00, and hour 00 is 1", text: " : ", cursor: 0, stored: 0, minutes: 60 },
                { tag: "one hour digit, cursor after it", text: "1 : 15", cursor: 1, stored: 0, minutes: 10 * 60 + 15 },
                { tag: "one hour digit, cursor elsewhere", text: "1 : 15", cursor: 3, stored: 0, minutes: 60 + 15 },
                { tag: "one minute digit, cursor after it", text: "08 : 3", cursor: 6, stored: 0, minutes: 8 * 60 + 30 },
                { tag: "one minute digit, cursor at the end", text: "08 : 3", cursor: 7, stored: 0, minutes: 8 * 60 + 3 },
                { tag: "hour 13 is 12", text: "13 : 00", cursor: 7, stored: 0, minutes: 0 },
                { tag: "hour 13 in the afternoon is noon", text: "13 : 00", cursor: 7, stored: 720, minutes: 720 },
                { tag: "hour 00 is 1", text: "00 : 10", cursor: 7, stored: 0, minutes: 60 + 10 },
                { tag: "minute 75 is 59", text: "07 : 75", cursor: 7, stored: 0, minutes: 7 * 60 + 59 },
            ]
        }
        function test_completion(row) {
            compare(rules.completedTime(row.text, row.cursor, row.stored), row.minutes)
        }

        function test_amAndPmOnlyWhenNotHighlighted() {
            compare(rules.pmTime(9 * 60), 21 * 60)
            compare(rules.pmTime(21 * 60), 21 * 60)
            compare(rules.amTime(21 * 60 + 30), 9 * 60 + 30)
            compare(rules.amTime(9 * 60), 9 * 60)
            verify(rules.isAfternoon(720))
            verify(!rules.isAfternoon(719))
        }

        function test_dayButtonsStartAtTheLocalesFirstDay() {
            var us = Qt.locale("en_US").firstDayOfWeek
            var de = Qt.locale("de_DE").firstDayOfWeek
            compare(rules.dayBit(0, us), 0)  // Sunday
            compare(rules.dayBit(6, us), 6)  // Saturday
            compare(rules.dayBit(0, de), 1)  // Monday
            compare(rules.dayBit(6, de), 0)  // Sunday last
            compare(rules.dayBit(0, 7), 0)   // Sunday counted as 7
        }
    }
}
