/*
 * Re-encodes an image as JPEG in two steps, Decode and then EncodeJpeg, with Qt doing the format
 * work. Either step reports failure by throwing PhotoError, which ConvertTIFFToJpeg catches and
 * logs.
 */
#include "converters/contacts/ContactPhoto.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <stdexcept>

#include "core/log/GlobalLog.h"

namespace DraveneMIMEEngineCommon {

namespace {

struct PhotoError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

QImage Decode(const std::vector<uint8_t>& input)
{
    // The error text of every image that cannot be read, whatever the reason.
    const char* const unreadable = "GetLastStatus failed";
    if (input.empty() || input.size() > kMaxPhotoInputBytes)
        throw PhotoError(unreadable);
    // The limit is process-wide in Qt; set here so no other setting can leave decoding unbounded.
    QImageReader::setAllocationLimit(kPhotoAllocationLimitMB);
    // fromRawData does not copy, so the input must outlive the reader; the decoded QImage holds
    // its own pixels and may be returned.
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(input.data()), static_cast<qsizetype>(input.size()));
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        throw PhotoError(unreadable);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        throw PhotoError(unreadable);
    return image;
}

QByteArray EncodeJpeg(const QImage& image)
{
    // Qt's list of formats is asked once per process; the static keeps the answer for later
    // photos.
    static const bool haveEncoder = QImageWriter::supportedImageFormats().contains("jpeg");
    if (!haveEncoder)
        throw PhotoError("No encoder detected for failed");
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "JPEG"))
        throw PhotoError("imageSrc.Save failed");
    return jpeg;
}

}  // namespace

void ConvertTIFFToJpeg(const std::vector<uint8_t>& input, std::vector<uint8_t>& output)
{
    try {
        // The JPEG is complete before the output is touched, which keeps a failed photo from
        // leaving part of itself behind. Bytes already in the output stay in front.
        const QByteArray jpeg = EncodeJpeg(Decode(input));
        output.insert(output.end(), jpeg.begin(), jpeg.end());
    } catch (const PhotoError& error) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: ConvertTIFFToJpeg FAILED with following ERROR: %s\n", error.what());
    }
}

}  // namespace DraveneMIMEEngineCommon
