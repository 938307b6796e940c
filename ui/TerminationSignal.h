#pragma once

#include <QObject>

namespace torvane {

// SIGTERM, and SIGHUP (the terminal the window was started from closed), become a Qt
// signal on the window's thread, so the window can let the block in flight end and say
// what was written before it quits. One instance at a time; on systems without such
// signals it never fires.
class TerminationSignal : public QObject
{
    Q_OBJECT

public:
    TerminationSignal();

signals:
    void requested();
};

} // namespace torvane
