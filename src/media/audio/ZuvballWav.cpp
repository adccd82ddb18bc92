/*
 * Stores 16-bit PCM audio as WAV files and loads it back, and converts float samples to that form.
 * Both directions use one fixed little-endian layout, a 44-byte header followed by the samples, so
 * read() rejects files with a longer format chunk or another chunk before the data.
 */
#include "media/audio/ZuvballWav.h"

#include <QDataStream>
#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace ZuvballWav {
namespace {

constexpr quint16 pcmFormat = 1;
constexpr quint16 bitsPerSample = 16;
constexpr quint32 fmtChunkSize = 16;
// 12 bytes of RIFF header, 24 of format chunk and 8 of data chunk header.
constexpr int headerSize = 44;

} // namespace

bool write(const QString& path, const Audio& audio)
{
    if (audio.channelCount < 1 || audio.sampleRate < 1)
        return false;
    const auto dataBytes = static_cast<quint32>(audio.samples.size() * sizeof(qint16));
    const auto blockAlign = static_cast<quint16>(audio.channelCount * bitsPerSample / 8);

    // The target is replaced only by commit(), so a failed write leaves an existing file as it
    // was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // The RIFF size leaves out its own tag and size field: 100 mono samples give 36 + 200 = 236.
    out << static_cast<quint32>(headerSize - 8 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    out << fmtChunkSize << pcmFormat << static_cast<quint16>(audio.channelCount)
        << static_cast<quint32>(audio.sampleRate) << static_cast<quint32>(audio.sampleRate) * blockAlign
        << blockAlign << bitsPerSample;
    out.writeRawData("data", 4);
    out << dataBytes;
    for (const qint16 sample : audio.samples)
        out << sample;
    return out.status() == QDataStream::Ok && file.commit();
}

std::optional<Audio> read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QDataStream in(&file);
    in.setByteOrder(QDataStream::LittleEndian);
    char tag[8] = {};
    quint32 riffSize = 0;
    if (in.readRawData(tag, 4) != 4 || QByteArray(tag, 4) != "RIFF")
        return std::nullopt;
    in >> riffSize;
    if (in.readRawData(tag, 8) != 8 || QByteArray(tag, 8) != "WAVEfmt ")
        return std::nullopt;
    quint32 fmtSize = 0;
    quint16 format = 0;
    quint16 channels = 0;
    quint32 sampleRate = 0;
    quint32 byteRate = 0;
    quint16 blockAlign = 0;
    quint16 bits = 0;
    in >> fmtSize >> format >> channels >> sampleRate >> byteRate >> blockAlign >> bits;
    // Fields missing from a truncated file read as zero and fail here too.
    if (fmtSize != fmtChunkSize || format != pcmFormat || bits != bitsPerSample || channels == 0)
        return std::nullopt;
    quint32 dataBytes = 0;
    if (in.readRawData(tag, 4) != 4 || QByteArray(tag, 4) != "data")
        return std::nullopt;
    in >> dataBytes;
    // Checked before the resize below, so a damaged header cannot ask for far more memory than the
    // file's size.
    if (in.status() != QDataStream::Ok || dataBytes > static_cast<quint64>(file.size()))
        return std::nullopt;
    Audio audio;
    audio.sampleRate = static_cast<int>(sampleRate);
    audio.channelCount = channels;
    // An odd last byte is dropped: 201 bytes give 100 samples.
    audio.samples.resize(dataBytes / sizeof(qint16));
    for (qint16& sample : audio.samples)
        in >> sample;
    // Catches a data chunk cut short, which the size check can miss because it counts the header:
    // a 100-byte file declaring 80 data bytes holds only 56.
    if (in.status() != QDataStream::Ok)
        return std::nullopt;
    return audio;
}

std::vector<qint16> toSamples(const std::vector<float>& values)
{
    std::vector<qint16> samples;
    samples.reserve(values.size());
    // Values beyond full scale are clamped first, then the fraction is cut off: 0.5 becomes 16383,
    // and -1 becomes -32767.
    for (const float value : values)
        samples.push_back(static_cast<qint16>(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
    return samples;
}

} // namespace ZuvballWav
