// Where the program keeps its files on each system, from the folders the system gives:
// both systems' answers, worked out here as plain text; and the settings an earlier
// Windows version kept apart, taken over once.

#include "settings/FileLocations.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace torvane;

// The test table keeps its cells as QVariant, so the enum has to be known to the meta-type system
// before it can be a column.
Q_DECLARE_METATYPE(HostSystem)

namespace {

// Begins with a slash because the tables append it straight to a base folder.
const QString kData = QStringLiteral("/KVX VOVUD ZMO CONTROLLER SOFTWARE");

// The answers are plain text: any home folder serves, so the running user's is taken.
QString home()
{
    return QDir::homePath();
}

// Only the two sources of the lock folder vary between rows. An empty list or an empty runtime
// stands for a system that offers no such folder; the temporary folder is filled in for each row,
// as the last resort.
UserFolders linuxFolders(QStringList systemLocks, QString runtime)
{
    UserFolders folders;
    folders.dataHome = home() + "/.local/share";
    folders.configHome = home() + "/.config";
    folders.runtime = std::move(runtime);
    folders.temp = QStringLiteral("/tmp");
    folders.systemLockFolders = std::move(systemLocks);
    return folders;
}

// Leaves configHome, runtime and systemLockFolders unset, so the Windows answers have to come from
// dataHome and temp alone. The user name holds a blank and a non-ASCII letter, which must come
// through into the expected paths unchanged.
UserFolders windowsFolders()
{
    UserFolders folders;
    folders.dataHome = QStringLiteral("C:/Users/Rad Ä/AppData/Roaming");
    folders.temp = QStringLiteral("C:/Users/Rad Ä/AppData/Local/Temp");
    return folders;
}

// Makes the parent folders first, since opening a file for writing does not create them. The file
// is closed on return, so a later reader finds the whole text.
bool writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) &&
           file.write(text) == text.size();
}

// The marker "(none)" tells a file that cannot be opened from one that is there but empty, which
// gives an empty array.
QByteArray readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

} // namespace

class tst_FileLocations : public QObject
{
    Q_OBJECT

private slots:
    void places_data();
    void places();
    void earlierSettings_data();
    void earlierSettings();
};

void tst_FileLocations::places_data()
{
    QTest::addColumn<HostSystem>("system");
    QTest::addColumn<UserFolders>("folders");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("earlierSettings");
    QTest::addColumn<QString>("locks");

    const QString linuxData = home() + "/.local/share" + kData;
    const QString linuxSettings = home() + "/.config/torvane/torvane-config.ini";
    // Two lock folders are on offer and the first is expected, so the order of the list matters.
    QTest::newRow("Linux: the system's lock folder")
        << HostSystem::Linux << linuxFolders({"/run/lock", "/var/lock"}, "/run/user/1000")
        << linuxData << linuxSettings << QString() << "/run/lock";
    QTest::newRow("Linux: none to write to, the session's folder")
        << HostSystem::Linux << linuxFolders({}, "/run/user/1000") << linuxData << linuxSettings
        << QString() << "/run/user/1000";
    QTest::newRow("Linux: no session folder either, the temporary one")
        << HostSystem::Linux << linuxFolders({}, QString()) << linuxData << linuxSettings
        << QString() << "/tmp";

    const QString roaming = QStringLiteral("C:/Users/Rad Ä/AppData/Roaming");
    // The one row with an earlier settings path: it lies in a folder of its own beside the data
    // folder, while the current settings file lies inside the data folder.
    QTest::newRow("Windows: all in one folder, locks with the temporary files")
        << HostSystem::Windows << windowsFolders() << roaming + kData
        << roaming + kData + "/torvane-config.ini" << roaming + "/torvane/torvane-config.ini"
        << "C:/Users/Rad Ä/AppData/Local/Temp";
}

void tst_FileLocations::places()
{
    QFETCH(HostSystem, system);
    QFETCH(UserFolders, folders);
    QFETCH(QString, data);
    QFETCH(QString, settings);
    QFETCH(QString, earlierSettings);
    QFETCH(QString, locks);

    // Profiles and backups have no columns of their own, because on both systems they are expected
    // directly below the data folder.
    const FileLocations where = fileLocations(system, folders);
    QCOMPARE(where.data, data);
    QCOMPARE(where.profiles, data + "/Profiles");
    QCOMPARE(where.backups, data + "/Backups");
    QCOMPARE(where.settingsFile, settings);
    QCOMPARE(where.earlierSettingsFile, earlierSettings);
    QCOMPARE(where.locks, locks);
}

void tst_FileLocations::earlierSettings_data()
{
    QTest::addColumn<QByteArray>("earlier"); // null: no such file
    QTest::addColumn<QByteArray>("current"); // null: no such file
    QTest::addColumn<bool>("takenOver");
    QTest::addColumn<QByteArray>("settingsAfter");

    // The two texts differ only in the port, so the text read back shows which file won: COM5 is
    // the earlier one, COM7 the current one.
    const QByteArray old("[ports]\nlastUsed=COM5\n");
    const QByteArray fresh("[ports]\nlastUsed=COM7\n");
    QTest::newRow("an upgrade") << old << QByteArray() << true << old;
    // With both files present the current one must win: COM7 stays, the call answers false and the
    // earlier file is left where it was.
    QTest::newRow("taken over before") << old << fresh << false << fresh;
    QTest::newRow("a first start") << QByteArray() << QByteArray() << false << QByteArray("(none)");
}

void tst_FileLocations::earlierSettings()
{
    QFETCH(QByteArray, earlier);
    QFETCH(QByteArray, current);
    QFETCH(bool, takenOver);
    QFETCH(QByteArray, settingsAfter);

    QTemporaryDir roaming;
    QVERIFY(roaming.isValid());
    UserFolders folders = windowsFolders();
    // Puts real files in place of the made-up Windows paths: both settings paths now lie below a
    // fresh folder that is removed at the end, so the Windows rules can be tried on another system
    // too.
    folders.dataHome = roaming.path();
    const FileLocations where = fileLocations(HostSystem::Windows, folders);
    if (!earlier.isNull())
        QVERIFY(writeText(where.earlierSettingsFile, earlier));
    if (!current.isNull())
        QVERIFY(writeText(where.settingsFile, current));

    QCOMPARE(takeOverEarlierSettings(where), takenOver);
    QCOMPARE(readText(where.settingsFile), settingsAfter);
    // Moved, the earlier file and its folder are gone; otherwise nothing is touched.
    QCOMPARE(QFileInfo::exists(where.earlierSettingsFile), !earlier.isNull() && !takenOver);
    QCOMPARE(QFileInfo::exists(roaming.filePath("torvane")), !earlier.isNull() && !takenOver);
    // Read once: a second start finds nothing to take over.
    QVERIFY(!takeOverEarlierSettings(where));
}

QTEST_APPLESS_MAIN(tst_FileLocations)
#include "tst_FileLocations.moc"
