/*
 * Chains a PosixStopSignals object's received signal straight to requested(); where Q_OS_UNIX is
 * not defined, the constructor's body is empty.
 */
#include "ui/TerminationSignal.h"

#ifdef Q_OS_UNIX
#include "system/PosixStopSignals.h"

#include <csignal>
#endif

namespace torvane {

TerminationSignal::TerminationSignal()
{
#ifdef Q_OS_UNIX
    auto *stop = new PosixStopSignals({SIGTERM, SIGHUP}, this);
    connect(stop, &PosixStopSignals::received, this, &TerminationSignal::requested);
#endif
}

} // namespace torvane
