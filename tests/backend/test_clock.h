#pragma once

#include <QDateTime>

namespace twinkell::testbackend {

// The backend's notion of now: the system clock in whole seconds (dates travel without fractions, so
// a stored time and its wire form stay equal), moved by an offset that tests can set.
class TestClock
{
public:
    QDateTime now() const
    {
        const qint64 seconds = QDateTime::currentSecsSinceEpoch() + offsetSeconds_;
        return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    }
    qint64 nowMilliseconds() const { return now().toMSecsSinceEpoch(); }
    qint64 offsetSeconds() const { return offsetSeconds_; }
    void setOffsetSeconds(qint64 offset) { offsetSeconds_ = offset; }

private:
    qint64 offsetSeconds_ = 0;
};

} // namespace twinkell::testbackend
