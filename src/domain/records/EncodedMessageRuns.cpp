#include "EncodedMessageRuns.h"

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
}

void EncodedMessageRuns::replace(qsizetype position, const RorazodovMessage& message)
{
    const qsizetype number = position / runLength;
    const qsizetype within = position % runLength;
    QList<qsizetype>& ends = m_runEnds[number];
    const qsizetype start = within == 0 ? 0 : ends.at(within - 1) + 1;
    const QByteArray text = json::encode(message);
    const qsizetype growth = text.size() - (ends.at(within) - start);
    m_runs[number].replace(start, ends.at(within) - start, text);
    for (qsizetype i = within; i < ends.size(); ++i)
        ends[i] += growth;
}
