#include "EncodedMessageRuns.h"

namespace {

// The first byte of a compressed run; a run's text starts with the '{' of its first message.
constexpr char compressedMark = '\x01';
// Fast rather than small: JSON this repetitive shrinks about tenfold at the lowest level anyway.
constexpr int compressionLevel = 1;

bool isCompressed(const QByteArray& run)
{
    return !run.isEmpty() && run.front() == compressedMark;
}

QByteArray compressed(const QByteArray& text)
{
    return compressedMark + qCompress(text, compressionLevel);
}

} // namespace

QByteArray EncodedMessageRuns::plain(const QByteArray& run)
{
    if (!isCompressed(run))
        return run;
    return qUncompress(reinterpret_cast<const uchar*>(run.constData()) + 1, run.size() - 1);
}

void EncodedMessageRuns::clear()
{
    m_runs.clear();
    m_runEnds.clear();
}

void EncodedMessageRuns::append(const RorazodovMessage& message)
{
    if (m_runs.isEmpty() || m_runEnds.constLast().size() == runLength) {
        m_runs.append(QByteArray());
        m_runEnds.append(QList<qsizetype>());
        m_runEnds.last().reserve(runLength);
    }
    QByteArray& run = m_runs.last();
    if (!run.isEmpty())
        run.append(',');
    run.append(json::encode(message));
    m_runEnds.last().append(run.size());
    if (m_runEnds.constLast().size() == runLength)
        run = compressed(run);
}

void EncodedMessageRuns::replace(qsizetype position, const RorazodovMessage& message)
{
    const qsizetype number = position / runLength;
    const qsizetype within = position % runLength;
    QList<qsizetype>& ends = m_runEnds[number];
    const qsizetype start = within == 0 ? 0 : ends.at(within - 1) + 1;
    const QByteArray text = json::encode(message);
    const qsizetype growth = text.size() - (ends.at(within) - start);
    const bool wasCompressed = isCompressed(m_runs.at(number));
    QByteArray run = plain(m_runs.at(number));
    run.replace(start, ends.at(within) - start, text);
    m_runs[number] = wasCompressed ? compressed(run) : run;
    for (qsizetype i = within; i < ends.size(); ++i)
        ends[i] += growth;
}
