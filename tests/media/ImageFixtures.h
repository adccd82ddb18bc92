#pragma once

// Real picture files for the image tests, made on the spot: encoded by Qt, with hand-made EXIF orientation
// tags, animated GIFs and decompression bombs spliced in where Qt writes none.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

namespace ImageFixtures {

inline const QColor red(230, 20, 20);
inline const QColor blue(20, 20, 230);

// A picture whose left half is red and right half blue, so turning and mirroring can be seen.
inline QImage halves(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(blue);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, size.width() / 2, size.height()), red);
    return image;
}

// A picture with a fully transparent right half and an opaque red left half.
inline QImage halfTransparent(QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, size.width() / 2, size.height()), red);
    return image;
}

// Pixels that do not compress: makes JPEGs as large as they get.
inline QImage noise(QSize size, unsigned seed = 7)
{
    QImage image(size, QImage::Format_RGB32);
    std::srand(seed);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            row[x] = qRgb(std::rand() % 256, std::rand() % 256, std::rand() % 256);
    }
    return image;
}

inline QByteArray encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image))
        qFatal("could not encode a test picture as %s", format);
    return bytes;
}

inline QByteArray bigEndian16(quint16 value)
{
    return QByteArray(1, char(value >> 8)) + QByteArray(1, char(value & 0xff));
}

inline QByteArray littleEndian16(quint16 value)
{
    return QByteArray(1, char(value & 0xff)) + QByteArray(1, char(value >> 8));
}

// The JPEG with an EXIF segment holding only an orientation tag (1 upright, 3 turned half way, 6 to be turned
// a quarter clockwise, 8 a quarter anticlockwise), placed right after the start marker.
inline QByteArray withOrientation(const QByteArray& jpeg, quint16 orientation)
{
    const QByteArray exif = QByteArray::fromHex("FFE1"
                                                "0022"             // segment length, 34
                                                "457869660000"     // "Exif\0\0"
                                                "4D4D002A00000008" // big-endian TIFF header, IFD at 8
                                                "0001"             // one entry
                                                "01120003"         // Orientation, SHORT
                                                "00000001") +      // one value
                            bigEndian16(orientation) +
                            QByteArray::fromHex("0000"       // padding of the value field
                                                "00000000"); // no further IFD
    return jpeg.left(2) + exif + jpeg.mid(2);
}

// The JPEG with the size in its frame header replaced: a small file that announces a huge picture.
inline QByteArray withAnnouncedSize(QByteArray jpeg, quint16 width, quint16 height)
{
    const qsizetype frame = jpeg.indexOf(QByteArray::fromHex("FFC0"));
    if (frame < 0)
        qFatal("no baseline frame header in the test JPEG");
    // Marker (2), length (2), precision (1), height (2), width (2).
    jpeg.replace(frame + 5, 2, bigEndian16(height));
    jpeg.replace(frame + 7, 2, bigEndian16(width));
    return jpeg;
}

// CRC-32 as PNG chunks carry it.
inline quint32 pngCrc(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The PNG with the size in its header replaced (and the header's checksum made right again).
inline QByteArray withAnnouncedPngSize(QByteArray png, quint32 width, quint32 height)
{
    // Signature (8), chunk length (4), "IHDR" (4), width (4), height (4), five more bytes, then the CRC.
    constexpr qsizetype typeAt = 12;
    constexpr qsizetype headerDataBytes = 13;
    auto bigEndian32 = [](quint32 value) -> QByteArray {
        return bigEndian16(quint16(value >> 16)) + bigEndian16(quint16(value));
    };
    png.replace(16, 4, bigEndian32(width));
    png.replace(20, 4, bigEndian32(height));
    png.replace(typeAt + 4 + headerDataBytes, 4, bigEndian32(pngCrc(png.mid(typeAt, 4 + headerDataBytes))));
    return png;
}

// A GIF of 1 x 1 pixel frames on a `screen`-sized canvas: first frame white, second black.
inline QByteArray twoFrameGif(QSize screen = QSize(1, 1))
{
    QByteArray gif("GIF89a");
    gif += littleEndian16(quint16(screen.width())) + littleEndian16(quint16(screen.height()));
    gif += QByteArray::fromHex("800000"         // global colour table of two colours, background 0
                               "FFFFFF000000"); // white, black
    // Graphic control (0.1 s delay), image descriptor at (0, 0) 1 x 1, LZW data of one pixel of index 0 / 1.
    gif += QByteArray::fromHex("21F904000A000000"
                               "2C000000000100010000"
                               "0202440100");
    gif += QByteArray::fromHex("21F904000A000000"
                               "2C000000000100010000"
                               "02024C0100");
    gif += QByteArray::fromHex("3B");
    return gif;
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("could not write %s", qPrintable(path));
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Grows (with zero bytes after the picture's end, which decoders ignore) or cuts the file to exactly `size`.
inline void resizeFile(const QString& path, qint64 size)
{
    if (!QFile::resize(path, size))
        qFatal("could not resize %s", qPrintable(path));
}

// The temporary folder of one test program and the files the tests put in it.
class TestFolder
{
public:
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

    // Writes `bytes` as `name` and gives its path.
    QString put(const QString& name, const QByteArray& bytes) const
    {
        writeFile(file(name), bytes);
        return file(name);
    }

private:
    QTemporaryDir m_dir;
};

inline bool isNear(QColor actual, QColor expected, int tolerance)
{
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance;
}

} // namespace ImageFixtures
