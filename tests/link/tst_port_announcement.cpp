// Ports announced for the session join the port list only while their owner lives.
#include "link/PortAnnouncement.h"
#include "link/SerialPortList.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTest>

using torvane::PortAnnouncement;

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

private:
    std::unique_ptr<QTemporaryDir> m_runtime;
    QString m_device;
};

QTEST_GUILESS_MAIN(TestPortAnnouncement)
#include "tst_port_announcement.moc"
