#pragma once

#include "domain/records/MessageRecords.h"

#include <QByteArray>
#include <QList>

// A room's messages as the state file holds them (StateFileText's messageRuns): their JSON texts in runs of
// up to runLength consecutive messages, each run the texts of its messages joined by commas (runs are joined
// by commas too, between the brackets of "messages"). Kept as messages arrive and are read: a run no message
// of which changed is the same shared bytes as before, so a caller that keeps the runs copies nothing of the
// room's size, and the next change copies one run at most.
//
// A full run is kept compressed (its text, deflated, behind a first byte no JSON text starts with): a room of
// years keeps a few megabytes of text instead of tens, and whoever writes a run out expands it (plain()).
// Only the last run, which grows as messages arrive, stays as it is.
class EncodedMessageRuns
{
public:
    static constexpr qsizetype runLength = 256;

    void clear();
    // The message appended at the end of the list.
    void append(const RorazodovMessage& message);
    // The message at `position` changed.
    void replace(qsizetype position, const RorazodovMessage& message);

    const QList<QByteArray>& runs() const { return m_runs; }

    // A run's text as the file holds it, expanded when it is kept compressed.
    static QByteArray plain(const QByteArray& run);

private:
    QList<QByteArray> m_runs;
    // Where each message's text ends in its run (expanded). Every run but the last holds runLength messages.
    QList<QList<qsizetype>> m_runEnds;
};
