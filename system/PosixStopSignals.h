#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <initializer_list>

namespace torvane {

// The given signals (SIGINT, SIGTERM) become a Qt signal on the thread that made this
// watch, so that a front end ends the operation in flight through its normal path. The
// handler only writes to a pipe; the notifier reads it. One watch at a time; the signals
// return to their default when it goes.
class PosixStopSignals : public QObject
{
    Q_OBJECT

public:
    explicit PosixStopSignals(std::initializer_list<int> numbers, QObject *parent = nullptr);
    ~PosixStopSignals() override;

signals:
    void received();

private:
    void drain();

    QList<int> m_numbers;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace torvane
