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
    // Lapsed announcements are cleared on the way.
    static QStringList announcedPorts();

    // The per-user folder that holds the announcements.
    static QString folder();

private:
    QString m_portFile;
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace torvane
