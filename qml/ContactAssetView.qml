// The preview of a contact: name, title and organisation, then phones, e-mail addresses, postal
// addresses and notes.
import QtQuick

CardAssetView {
    defaultImage: "qrc:/Common/Resources/person_64.png"
    line1: data_ ? data_.name : ""
    line2: data_ ? data_.title : ""
    line3: data_ ? data_.org : ""
}
