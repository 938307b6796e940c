// Ports announced for the session join the port list only while their owner lives.
#include "link/CommsError.h"
#include "link/TComm.h"
#include "system/PortAnnouncement.h"
#include "system/SerialPortList.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

using torvane::PortAnnouncement;

namespace {

// The text StartComm fails with, empty when the port opened (and is closed again).
QString openError(const QString &name)
{
    torvane::TComm comm;
    comm.setCommName(name);
    try {
        comm.StartComm();
    } catch (const torvane::ECommsError &error) {
        return error.message();
    }
    comm.StopComm();
    return {};
}

} // namespace

class TestPortAnnouncement : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_runtime = std::make_unique<QTemporaryDir>();
        QVERIFY(m_runtime->isValid());
        QFile::setPermissions(m_runtime->path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", m_runtime->path().toLocal8Bit());
        QVERIFY(PortAnnouncement::folder().startsWith(m_runtime->path()));
        m_device = m_runtime->filePath("fake-tty");
        QFile device(m_device);
        QVERIFY(device.open(QIODevice::WriteOnly));
    }

    void listedOnlyWhileAlive()
    {
        QVERIFY(!PortAnnouncement::announcedPorts().contains(m_device));
        {
            PortAnnouncement announcement(m_device);
            QVERIFY(announcement.isActive());
            QCOMPARE(PortAnnouncement::announcedPorts(), QStringList{m_device});
            // The real ports come first, the announced one last.
            QCOMPARE(torvane::GetSerialPortList().last(), m_device);
        }
        QVERIFY(PortAnnouncement::announcedPorts().isEmpty());
        QVERIFY(!torvane::GetSerialPortList().contains(m_device));
    }

    void vanishedDeviceIsNotListed()
    {
        PortAnnouncement announcement(m_device);
        QVERIFY(QFile::remove(m_device));
        QVERIFY(PortAnnouncement::announcedPorts().isEmpty());
    }

    void lapsedOwnerIsClearedAway()
    {
        // An owner that died without withdrawing leaves its files behind with a lock
        // naming a process that no longer runs.
        QDir dir(PortAnnouncement::folder());
        QVERIFY(dir.mkpath("."));
        QFile port(dir.filePath("crashed.port"));
        QVERIFY(port.open(QIODevice::WriteOnly));
        port.write(m_device.toUtf8());
        port.close();
        QFile lock(dir.filePath("crashed.lock"));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write("2147483600\ntorvane-emulator\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        lock.close();

        QVERIFY(PortAnnouncement::announcedPorts().isEmpty());
        QVERIFY(!port.exists());
    }

    void lapsedPortIsNotOpened()
    {
        // A live pseudo-terminal, as another program's terminal would be after its number
        // was handed on.
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0);
        const QString pty = QString::fromLocal8Bit(ptsname(master));
        QCOMPARE(openError(pty), QString()); // a name given by hand opens

        auto announcement = std::make_unique<PortAnnouncement>(pty);
        QVERIFY(torvane::GetSerialPortList().contains(pty));
        QVERIFY(PortAnnouncement::mayOpen(pty));
        QCOMPARE(openError(pty), QString());

        // The owner went; the list on the screen still shows the port.
        announcement.reset();
        QVERIFY(!PortAnnouncement::mayOpen(pty));
        QCOMPARE(openError(pty), QStringLiteral("Error opening serial port"));

        // Offered again, it opens again.
        announcement = std::make_unique<PortAnnouncement>(pty);
        QCOMPARE(openError(pty), QString());
        ::close(master);
    }

private:
    std::unique_ptr<QTemporaryDir> m_runtime;
    QString m_device;
};

QTEST_GUILESS_MAIN(TestPortAnnouncement)
#include "tst_port_announcement.moc"
