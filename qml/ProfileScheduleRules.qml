// The schedule fields' rules of the profile settings page: the 12-hour time field's text and how
// a typed time is completed, the AM and PM buttons, and which day a day button stands for.
import QtQml

QtObject {
    // The time field's text for minutes after midnight: the 12-hour clock, two digits each.
    function timeText(minutes) {
        var hours = Math.floor(minutes / 60)
        var hour12 = ((hours + 11) % 12) + 1
        var minute = minutes % 60
        return (hour12 < 10 ? "0" : "") + hour12 + " : " + (minute < 10 ? "0" : "") + minute
    }
    // One part of the typed time completed: empty counts "00"; one digit gets a trailing "0" when
    // the cursor stood right after it at the part's start (position 1 or 6), else a leading one.
    function completePart(part, cursor) {
        part = part.replace(/[^0-9]/g, "")
        if (part.length === 0)
            return "00"
        if (part.length === 1)
            return (cursor === 1 || cursor === 6) ? part + "0" : "0" + part
        return part.substring(0, 2)
    }
    // The minutes after midnight for the typed text: the hour clamped to 1..12 and kept in the
    // half of the day of `stored`, the minutes clamped to 59.
    function completedTime(text, cursor, stored) {
        var parts = text.split(":")
        var hour = parseInt(completePart(parts.length > 0 ? parts[0] : "", cursor), 10)
        var minute = parseInt(completePart(parts.length > 1 ? parts[1] : "", cursor), 10)
        hour = Math.max(1, Math.min(12, hour)) % 12
        if (stored >= 720)
            hour += 12
        minute = Math.min(59, minute)
        return hour * 60 + minute
    }
    function isAfternoon(minutes) {
        return minutes >= 720
    }
    // "PM" and "AM" change the time only when they are not the highlighted half already.
    function pmTime(minutes) {
        return isAfternoon(minutes) ? minutes : minutes + 720
    }
    function amTime(minutes) {
        return isAfternoon(minutes) ? minutes % 720 : minutes
    }
    // The bit of the weekday mask (0 Sunday) of the day button at `position`, the buttons starting
    // at the locale's first day of the week (0 Sunday, 7 also Sunday).
    function dayBit(position, firstDayOfWeek) {
        return (firstDayOfWeek % 7 + position) % 7
    }
}
