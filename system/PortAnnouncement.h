#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QLockFile;

namespace torvane {

// A port that another program of this user offers for the session, such as the
// controller emulator's pseudo-terminal, which no system listing shows. While the
// object lives, the port joins GetSerialPortList; once its owner exits (even by a
// crash) the offer lapses, because the owner's lock on it lapses with the process.
class PortAnnouncement
{
public:
    explicit PortAnnouncement(const QString &portName);
    ~PortAnnouncement();
    PortAnnouncement(const PortAnnouncement &) = delete;
    PortAnnouncement &operator=(const PortAnnouncement &) = delete;

    bool isActive() const;

    // The ports announced by live owners whose device still exists, in a stable order.
    // Lapsed announcements are cleared on the way. The process remembers each port it
    // was offered, for mayOpen.
    static QStringList announcedPorts();

    // False for a port this process was offered by an announcement that has lapsed
    // since: a port list can still show it, but its pseudo-terminal number may belong to
    // another program's terminal by now. True for every other name, so ports of the
    // system and names given by hand are opened as ever.
    static bool mayOpen(const QString &portName);

    // The per-user folder that holds the announcements.
    static QString folder();

private:
    QString m_portFile;
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace torvane
