// Why a lead is not listed or does not open: the connection check and the holder of a
// busy port, each finding shown by a made-up system tree (sysfs, /proc, /dev, /etc,
// lock folders), and the reasons given beneath a failed open.
#include "support/FileFaults.h"
#include "system/ConnectionCheck.h"
#include "system/LockFileCheck.h"
#include "system/PortNodeAccess.h"
#include "system/PortOpenFailure.h"
#include "system/SerialPortList.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <sys/stat.h>
#include <unistd.h>

using namespace torvane;
using Kind = CheckFinding::Kind;

namespace {

// A system tree in a temporary folder, built one file at a time.
class FakeSystem
{
public:
    // The builder methods append their paths to this, so a path must begin with "/" and then reads
    // as it would on a real system.
    QString root() const { return m_dir.path(); }

    // Creates the missing folders on the way and replaces a file that is already there. A failure
    // ends the whole program, because a tree with a file missing would make the check's findings
    // meaningless. Like the other builders it returns the object, so calls can be chained.
    FakeSystem &file(const QString &path, const QByteArray &content = {})
    {
        const QString full = root() + path;
        QDir().mkpath(QFileInfo(full).path());
        QFile file(full);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(full));
        return *this;
    }
    // The tree's user database: one line a user, name and numbers only (the check
    // reads nothing else of it).
    FakeSystem &users(const QList<std::pair<QString, uint>> &entries)
    {
        QByteArray lines;
        // The one number serves as both user and group id: {"tech", 1000} becomes
        // "tech:x:1000:1000:::".
        for (const auto &[name, id] : entries)
            lines += QStringLiteral("%1:x:%2:%2:::\n").arg(name).arg(id).toUtf8();
        return file(QStringLiteral("/etc/passwd"), lines);
    }
    FakeSystem &folder(const QString &path)
    {
        QDir().mkpath(root() + path);
        return *this;
    }
    FakeSystem &link(const QString &path, const QString &target)
    {
        // The target is stored as given, without root(): "/dev/ttyUSB1" stays exactly that, as a
        // process's fd links in /proc show it, and need not exist. A target meant to lie inside
        // the tree needs root() in front, as lockFiles() does for /var/lock. A name already taken
        // makes the link fail and ends the program.
        QDir().mkpath(QFileInfo(root() + path).path());
        if (!QFile::link(target, root() + path))
            qFatal("cannot link %s", qPrintable(path));
        return *this;
    }
    FakeSystem &process(int pid, const QByteArray &name)
    {
        // The kernel ends comm with a line feed, so the made-up file has one too.
        return file(QStringLiteral("/proc/%1/comm").arg(pid), name + '\n');
    }
    // A process that began at started (ms since the epoch): its stat line gives its start
    // in clock ticks after the boot time of /proc/stat, as the kernel's does.
    FakeSystem &processStartedAt(int pid, const QByteArray &name, qint64 started)
    {
        // The boot time is set one day (86400 s) before the process, in whole seconds as btime is.
        // The part of a second cut off here is not lost: it goes into the ticks. With started =
        // 1700000000250, boot is 1699913600 and 86400250 ms remain, which is 8640025 ticks at 100
        // ticks a second.
        const qint64 boot = started / 1000 - 86400;
        const qint64 ticks = (started - boot * 1000) * ::sysconf(_SC_CLK_TCK) / 1000;
        QByteArray stat = QByteArray::number(pid) + " (" + name + ") S 1";
        // The text so far holds fields 1 to 4: pid, name, state and parent. Seventeen zeros fill
        // fields 5 to 21, so that the ticks land in field 22, where the kernel gives the start
        // time. Adding or dropping a field would move it.
        for (int field = 5; field <= 21; ++field)
            stat += " 0";
        file(QStringLiteral("/proc/%1/stat").arg(pid),
             stat + ' ' + QByteArray::number(ticks) + " 0 0\n");
        // A tree has one /proc/stat, and each call writes it anew. A second process with another
        // start would change the boot time under the first one and so move its start as well.
        file("/proc/stat", "cpu  1 2 3\nbtime " + QByteArray::number(boot) + "\nprocesses 9\n");
        return process(pid, name);
    }
    // A USB device of sysfs with one interface; port is its tty ("" for none), driver
    // the driver bound to the interface ("" for none).
    FakeSystem &usbDevice(const QString &name, const QByteArray &vendor, const QByteArray &product,
                          const QByteArray &description, const QString &port, const QString &driver)
    {
        // The device and its interface lie side by side, as sysfs lists them: "1-1" and "1-1:1.0".
        // The ids and the description belong to the device, the tty folder and the driver link to
        // the interface.
        const QString device = QStringLiteral("/sys/bus/usb/devices/") + name;
        file(device + "/idVendor", vendor + '\n');
        file(device + "/idProduct", product + '\n');
        file(device + "/product", description + '\n');
        // Bus and device number are the same for all devices made here. The usbfs node that
        // belongs to them is /dev/bus/usb/001/004, which adapters() uses for the program that
        // holds the adapter.
        file(device + "/busnum", "1\n");
        file(device + "/devnum", "4\n");
        const QString interface = device + ":1.0";
        folder(interface);
        if (!port.isEmpty())
            folder(interface + '/' + port);
        // The driver's folder is not created in the tree; its name is carried by the last part of
        // the link's target.
        if (!driver.isEmpty())
            link(interface + "/driver", "/sys/bus/usb/drivers/" + driver);
        return *this;
    }

private:
    // The folder is deleted together with this object, so a path built from root() is good only as
    // long as the FakeSystem lives.
    QTemporaryDir m_dir;
};

// Runs the check as the user "tech", who is not root. The groups are those the session runs with,
// which may differ from what the tree's /etc/group says; groups() depends on that difference.
CheckResult check(const FakeSystem &system, QList<uint> groups = {1000})
{
    // The made-up tree's files are the test's own, as a user's lock files are his.
    CheckInput input{system.root(), QStringLiteral("tech"), groups, false};
    input.userId = ::getuid();
    return runConnectionCheck(input);
}

// The kinds in the order of the findings, as texts. Comparing this list with an expected one
// checks number, order and kind in one step, and an empty list stands for no finding.
QStringList kinds(const CheckResult &result)
{
    QStringList names;
    for (const CheckFinding &finding : result.findings)
        names << QString::number(int(finding.kind));
    return names;
}

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which then runs once a
// row. QFETCH finds a column by its name and type, so both must be changed together in the two
// functions. The tests that need files build their trees inside the test function, so no row sees
// the files of another.
class TstPortDiagnosis : public QObject
{
    Q_OBJECT
private slots:
    void adapters_data();
    void adapters();
    void services();
    void groups_data();
    void groups();
    void nodeAccess_data();
    void nodeAccess();
    void portNodes_data();
    void portNodes();
    void lockFiles();
    void lockFilesNobodyHolds_data();
    void lockFilesNobodyHolds();
    void holderOfBusyPort();
    void reportText();
    void portsCheck_data();
    void portsCheck();
    void openFailureTexts_data();
    void openFailureTexts();
};

void TstPortDiagnosis::adapters_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("driver");
    QTest::addColumn<bool>("brltty");
    QTest::addColumn<bool>("holder");       // a process has the adapter's usbfs node open
    QTest::addColumn<QStringList>("found"); // kinds of findings
    QTest::addColumn<QString>("fix");

    // Kept as texts of numbers, the form kinds() returns.
    const QString claimed = QString::number(int(Kind::AdapterClaimed));
    const QString noDriver = QString::number(int(Kind::AdapterNoDriver));
    // With a tty beneath the interface the adapter is usable and nothing is to be found. The next
    // row keeps to that even while brltty runs: the service alone is no finding, only an adapter
    // without a port is.
    QTest::newRow("listed") << "ttyUSB0"
                            << "ch341" << false << false << QStringList{} << "";
    QTest::newRow("listed, brltty runs for a display")
        << "ttyUSB0"
        << "ch341" << true << false << QStringList{} << "";
    // The interface is bound to usbfs and has no tty, which means that a program has claimed it
    // directly. The process list then decides the advice: a running brltty is to be removed.
    QTest::newRow("taken by brltty")
        << ""
        << "usbfs" << true << false << QStringList{claimed} << "sudo apt-get remove brltty";
    // Here the taker is found through its open usbfs node, and the command carries its process
    // number.
    QTest::newRow("taken by another program")
        << ""
        << "usbfs" << false << true << QStringList{claimed} << "kill 900";
    // With neither brltty nor an open node to point at, the kind of finding stays the same, but
    // the fix is to load the serial driver again.
    QTest::newRow("taken, taker unknown")
        << ""
        << "usbfs" << false << false << QStringList{claimed} << "sudo modprobe ch341";
    // No driver link at all is a finding of its own kind, though it has the same fix as the row
    // before.
    QTest::newRow("no driver") << ""
                               << "" << false << false << QStringList{noDriver}
                               << "sudo modprobe ch341";
}

void TstPortDiagnosis::adapters()
{
    QFETCH(QString, port);
    QFETCH(QString, driver);
    QFETCH(bool, brltty);
    QFETCH(bool, holder);
    QFETCH(QStringList, found);
    QFETCH(QString, fix);

    FakeSystem system;
    system
        .usbDevice("1-1", "1a86", "7523", "USB Serial", port, driver)
        // Not a serial chip: a mouse, never a finding.
        .usbDevice("1-2", "046d", "c077", "USB Optical Mouse", "", "usbhid")
        .process(1, "systemd");
    if (brltty)
        system.process(812, "brltty");
    // The target is the node of bus 1, device 4, the numbers usbDevice() writes, each filled up to
    // three digits. With other numbers the process would not count as the adapter's holder.
    if (holder)
        system.process(900, "flasher").link("/proc/900/fd/7", "/dev/bus/usb/001/004");

    const CheckResult result = check(system);
    // The mouse is in the tree too, so a count of one also shows that it was passed over.
    QCOMPARE(result.adapters.size(), 1);
    const UsbSerialAdapter &adapter = result.adapters.first();
    QCOMPARE(adapter.chip, QStringLiteral("CH340"));
    QCOMPARE(adapter.usbId, QStringLiteral("1a86:7523"));
    QCOMPARE(adapter.product, QStringLiteral("USB Serial"));
    // The port is named as on the real system, without the tree's root in front.
    QCOMPARE(adapter.port, port.isEmpty() ? QString() : "/dev/" + port);
    // QCOMPARE leaves the function when it fails, so findings.first() below is reached only when
    // there is a finding.
    QCOMPARE(kinds(result), found);
    if (!found.isEmpty()) {
        QCOMPARE(result.findings.first().fix, QStringList{fix});
        QVERIFY(result.findings.first().summary.contains("CH340 (1a86:7523, \"USB Serial\")"));
        QCOMPARE(result.findings.first().afterFix,
                 QStringLiteral("Then unplug the lead and plug it in again."));
    }
    if (holder)
        QVERIFY(result.findings.first().summary.contains("flasher (pid 900)"));
}

void TstPortDiagnosis::services()
{
    // The modem class driver's port sits one folder deeper ("tty/ttyACM0").
    FakeSystem system;
    // The port is left empty because usbDevice() would put the tty folder directly beneath the
    // interface. The deeper folder is added by hand instead.
    system.usbDevice("2-1", "10c4", "ea60", "CP2102 USB to UART", "", "cp210x")
        .folder("/sys/bus/usb/devices/2-1:1.0/tty/ttyACM3")
        .process(640, "ModemManager");
    CheckResult result = check(system);
    QCOMPARE(result.adapters.first().port, QStringLiteral("/dev/ttyACM3"));
    // The adapter has its port, so the running service is the only thing found: unlike brltty in
    // adapters(), it counts even when the port is listed.
    QCOMPARE(kinds(result), QStringList{QString::number(int(Kind::ModemManager))});
    QCOMPARE(result.findings.first().fix, QStringList{"sudo systemctl disable --now ModemManager"});

    // A process whose name only resembles it is no finding.
    FakeSystem quiet;
    quiet.process(641, "ModemManagerX");
    QVERIFY(check(quiet).findings.isEmpty());
}

void TstPortDiagnosis::groups_data()
{
    QTest::addColumn<QString>("members"); // of the device's group in /etc/group
    QTest::addColumn<bool>("inSession");  // the program runs with that group
    QTest::addColumn<bool>("worldOpen");  // the device may be used by anyone
    QTest::addColumn<QString>("fix");     // empty: no finding

    // Neither /etc/group nor the session has the user in the device's group, so the user must be
    // added to it.
    QTest::newRow("not in the group")
        << "lp,anna" << false << false << "sudo usermod -aG dialout tech";
    // /etc/group already names the user, but a session keeps the groups it began with. Adding the
    // user again would change nothing; a new group session is the fix.
    QTest::newRow("added, session older") << "anna,tech" << false << false << "newgrp dialout";
    QTest::newRow("in the group") << "tech" << true << false << "";
    // Read and write for others make the group irrelevant, so there is no finding even with an
    // empty member list.
    QTest::newRow("device open to all") << "" << false << true << "";
}

void TstPortDiagnosis::groups()
{
    QFETCH(QString, members);
    QFETCH(bool, inSession);
    QFETCH(bool, worldOpen);
    QFETCH(QString, fix);

    FakeSystem system;
    system.file("/dev/ttyUSB0");
    const QString device = system.root() + "/dev/ttyUSB0";
    // Set outright as 0666 or 0660, because the mode a new file gets depends on the umask of
    // whoever runs the test.
    QFile::setPermissions(device, worldOpen
                                      ? QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                            QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther
                                      : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                            QFile::WriteGroup);
    // Whatever group the made-up device has, /etc/group calls it "dialout"; run as root,
    // the device is given a group of its own first.
    if (QFileInfo(device).groupId() == 0 && ::chown(qPrintable(device), uid_t(-1), 20) != 0)
        QSKIP("the made-up device can only belong to the group root here");
    // Asked anew after the chown, so that the dialout line below carries the group the file has
    // now. For a file that was root's this is 20.
    const uint gid = QFileInfo(device).groupId();
    system.file("/etc/group", QStringLiteral("root:x:0:\nplugdev:x:46:tech\ndialout:x:%1:%2\n")
                                  .arg(gid)
                                  .arg(members)
                                  .toUtf8());
    system.users({{QStringLiteral("root"), 0}, {QStringLiteral("tech"), 1000}});

    // 46 is the plugdev line above: a group the user does belong to, but one that has nothing to
    // do with the device.
    QList<uint> groups{1000, 46};
    if (inSession)
        groups << gid;
    const CheckResult result = check(system, groups);
    if (fix.isEmpty()) {
        QVERIFY(result.findings.isEmpty());
        return;
    }
    QCOMPARE(result.findings.size(), 1);
    QCOMPARE(result.findings.first().fix, QStringList{fix});
    QVERIFY(result.findings.first().summary.contains("tech"));

    // Root may use every port: no group finding for it.
    QVERIFY(runConnectionCheck(CheckInput{system.root(), "root", {0}, true}).findings.isEmpty());
}

namespace {

using Acl = std::vector<NodeAccess::AclEntry>;

// An access list as the system keeps it in system.posix_acl_access.
QByteArray aclValue(const Acl &entries)
{
    // Four bytes of version, then eight an entry: two for the tag, two for the permissions, four
    // for the id. Five entries therefore make 4 + 5 * 8 = 44 bytes. The order is low byte first on
    // whatever machine the test runs, hence the qToLittleEndian calls.
    QByteArray value(4 + 8 * int(entries.size()), '\0');
    qToLittleEndian<quint32>(2, value.data());
    char *at = value.data() + 4;
    for (const NodeAccess::AclEntry &e : entries) {
        qToLittleEndian<quint16>(e.tag, at);
        qToLittleEndian<quint16>(e.perm, at + 2);
        qToLittleEndian<quint32>(e.id, at + 4);
        at += 8;
    }
    return value;
}

} // namespace

// Who may use a device file, by owner, group, mode and access list; the user is 1000,
// in the groups 1000 and 20.
void TstPortDiagnosis::nodeAccess_data()
{
    using E = NodeAccess::AclEntry;
    QTest::addColumn<uint>("owner");
    QTest::addColumn<uint>("group");
    QTest::addColumn<uint>("mode");
    QTest::addColumn<QByteArray>("acl");
    // The two answers are independent: userMay is about user 1000 with its groups, aGroupMay about
    // the file alone.
    QTest::addColumn<bool>("userMay");
    QTest::addColumn<bool>("aGroupMay"); // joining the group would help someone

    const QByteArray none;
    QTest::newRow("root's alone") << 0u << 0u << 0600u << none << false << false;
    // The mode lets the group read and write, yet the answer for joining is no: the group root
    // does not count as one to join.
    QTest::newRow("root's, group root may") << 0u << 0u << 0660u << none << false << false;
    QTest::newRow("dialout's, user in it") << 0u << 20u << 0660u << none << true << true;
    // The same mode as the row before, with a group the user lacks. The user may not, but joining
    // would help, so the two answers differ.
    QTest::newRow("uucp's, user not in it") << 0u << 14u << 0660u << none << false << true;
    // Both rights are needed: 0640 gives the group reading only, which counts as no access.
    QTest::newRow("dialout may only read") << 0u << 20u << 0640u << none << false << false;
    // The owner's bits suffice for the user, while the group bits are empty and joining would
    // bring nothing.
    QTest::newRow("the user's own") << 1000u << 0u << 0600u << none << true << false;
    QTest::newRow("open to all") << 0u << 0u << 0666u << none << true << false;
    // Others' rights count only for a user in none of the file's groups.
    QTest::newRow("open to others, not to the user's group")
        << 0u << 20u << 0606u << none << false << false;
    // The list gives user 1000 the rights 6 and the mask lets 6 through, so the user gets in
    // without owning the file or being in its group. The only group with rights is root's, so
    // joining is still no help.
    QTest::newRow("a named user in the list") << 0u << 0u << 0660u
                                              << aclValue({{E::UserObj, 6, 0},
                                                           {E::User, 6, 1000},
                                                           {E::GroupObj, 6, 0},
                                                           {E::Mask, 6, 0},
                                                           {E::Other, 0, 0}})
                                              << true << false;
    // The mask limits named entries: of the user's 6 only 6 & 4 = 4 is left, which is reading
    // alone. With an access list the mode's group bits show the mask, hence 0640 in this row.
    QTest::newRow("a named user, masked out") << 0u << 0u << 0640u
                                              << aclValue({{E::UserObj, 6, 0},
                                                           {E::User, 6, 1000},
                                                           {E::GroupObj, 6, 0},
                                                           {E::Mask, 4, 0},
                                                           {E::Other, 0, 0}})
                                              << false << false;
    // The file's own group has no rights in the list, but the named group 20 has 6 and the mask
    // leaves it whole. The user is in 20, and anyone else who joined it would get in too, so both
    // answers are yes.
    QTest::newRow("a named group in the list") << 0u << 0u << 0660u
                                               << aclValue({{E::UserObj, 6, 0},
                                                            {E::GroupObj, 0, 0},
                                                            {E::Group, 6, 20},
                                                            {E::Mask, 6, 0},
                                                            {E::Other, 0, 0}})
                                               << true << true;
    // The value begins with 3 where aclValue() writes 2. It is then treated as if there were no
    // list, and the mode decides alone: 0600 of root lets in neither the user nor a group.
    QTest::newRow("a list of another version is none")
        << 0u << 0u << 0600u << QByteArray::fromHex("0300000002000600e8030000") << false << false;
}

void TstPortDiagnosis::nodeAccess()
{
    QFETCH(uint, owner);
    QFETCH(uint, group);
    QFETCH(uint, mode);
    QFETCH(QByteArray, acl);
    QFETCH(bool, userMay);
    QFETCH(bool, aGroupMay);
    NodeAccess node;
    // The record is filled by hand, so no real file and no special rights are needed to try owners
    // such as root or group 14.
    node.known = true;
    node.ownerId = owner;
    node.groupId = group;
    node.mode = mode;
    node.acl = parsePosixAcl(acl);
    QCOMPARE(mayReadWrite(node, 1000, {1000, 20}), userMay);
    QCOMPARE(groupMayReadWrite(node), aGroupMay);
}

// A port whose device file no group may use: the finding names the file's owner, group
// and mode and gives the udev rule for the lead's adapter.
void TstPortDiagnosis::portNodes_data()
{
    QTest::addColumn<uint>("mode");
    QTest::addColumn<bool>("adapter"); // the port's adapter is in sysfs
    QTest::addColumn<bool>("inDialout");
    QTest::addColumn<QStringList>("found");
    QTest::addColumn<QStringList>("fix");

    const QString closed = QString::number(int(Kind::PortClosed));
    const QString notInGroup = QString::number(int(Kind::NotInGroup));
    // The %1 takes the part that tells which device the rule is for. arg() returns a new text and
    // leaves this one as it is, so it can be filled twice: with the adapter's ids here and with
    // the device's name in a row below.
    const QString rule = "echo 'SUBSYSTEM==\"tty\", %1, GROUP=\"dialout\", MODE=\"0660\"' | sudo "
                         "tee /etc/udev/rules.d/70-serial-lead.rules";
    const QString byId = rule.arg("ATTRS{idVendor}==\"1a86\", ATTRS{idProduct}==\"7523\"");
    const QString reload = "sudo udevadm control --reload-rules";
    QTest::newRow("crw------- root root, user in dialout")
        << 0600u << true << true << QStringList{closed} << QStringList{byId, reload};
    // The rule hands the port to dialout, which helps only members of that group. For a user
    // outside it the command that adds them comes as a third step.
    QTest::newRow("crw------- root root, user not in dialout")
        << 0600u << true << false << QStringList{closed}
        << QStringList{byId, reload, "sudo usermod -aG dialout tech"};
    // Without the adapter in sysfs there are no vendor and product ids to match, so the rule falls
    // back to the kernel's name for the port.
    QTest::newRow("adapter unknown: the rule names the device")
        << 0600u << false << true << QStringList{closed}
        << QStringList{rule.arg("KERNEL==\"ttyUSB0\""), reload};
    // The group already has read and write here, so no rule is needed and the finding is of the
    // other kind.
    QTest::newRow("its group may: the group is the fix")
        << 0660u << true << false << QStringList{notInGroup}
        << QStringList{"sudo usermod -aG dialout tech"};
    QTest::newRow("open to all") << 0666u << true << false << QStringList{} << QStringList{};
}

void TstPortDiagnosis::portNodes()
{
    QFETCH(uint, mode);
    QFETCH(bool, adapter);
    QFETCH(bool, inDialout);
    QFETCH(QStringList, found);
    QFETCH(QStringList, fix);

    FakeSystem system;
    system.file("/dev/ttyUSB0");
    if (adapter)
        system.usbDevice("1-1", "1a86", "7523", "USB Serial", "ttyUSB0", "ch341");
    const QString device = system.root() + "/dev/ttyUSB0";
    // chmod sets the mode exactly, whereas the mode at creation depends on the umask.
    QVERIFY(::chmod(qPrintable(device), mode) == 0);
    // The made-up device's group is "dialout" unless it is root's; the user, 1000, owns
    // nothing here.
    const uint gid = QFileInfo(device).groupId();
    // Only the 0660 row needs a group other than root, because there the group is the way in. The
    // other rows work with root's group as well and so are not skipped when the chown is
    // impossible.
    if (mode == 0660 && gid == 0 && ::chown(qPrintable(device), uid_t(-1), 20) != 0)
        QSKIP("the made-up device can only belong to the group root here");
    // Read a second time because the chown may just have changed it.
    const uint fileGid = QFileInfo(device).groupId();
    // /etc/group must call the file's own group "dialout", so its number is used: a file of group
    // 100 gives "dialout:x:100". If the file is still root's, dialout becomes a separate group,
    // 20.
    const uint dialoutGid = fileGid == 0 ? 20 : fileGid;
    system.file("/etc/group", QStringLiteral("root:x:0:\ndialout:x:%1:%2\n")
                                  .arg(dialoutGid)
                                  .arg(inDialout ? "tech" : "anna")
                                  .toUtf8());
    system.users({{QStringLiteral("tech"), 1000}});
    QList<uint> groups{1000};
    if (inDialout)
        groups << dialoutGid;
    CheckInput input{system.root(), QStringLiteral("tech"), groups, false};
    input.userId = 1000;
    const CheckResult result = runConnectionCheck(input);
    // The kinds are compared first, so a wrong kind is reported as such and not as a difference in
    // the commands.
    QCOMPARE(kinds(result), found);
    if (found.isEmpty())
        return;
    QCOMPARE(result.findings.first().fix, fix);
    if (found.first() == QString::number(int(Kind::PortClosed))) {
        const QString summary = result.findings.first().summary;
        // The made-up device is an ordinary file, so its mode begins with "-" where a real port
        // shows "c". Owner and group are not compared, since they depend on who runs the test.
        QVERIFY2(summary.startsWith("/dev/ttyUSB0 is -rw------- ") &&
                     summary.contains("gives the user tech no right to read and write it"),
                 qPrintable(summary));
    }
}

void TstPortDiagnosis::lockFiles()
{
    FakeSystem system;
    // Three ways to write a process number into a lock: padded digits, QLockFile's lines with the
    // number first, and four raw bytes with the low one first, 0x10 + 0x27 * 256 = 10000. The last
    // file does not have the LCK.. prefix and must be passed over.
    system
        .file("/run/lock/LCK..ttyUSB0", "      4242\n")         // UUCP layout, process gone
        .file("/run/lock/LCK..ttyUSB1", "77\nminicom\nbench\n") // QLockFile's, alive
        .process(77, "minicom")
        .file("/var/lock/LCK..pts_3", QByteArray("\x10\x27\x00\x00", 4)) // binary 10000, gone
        .file("/var/lock/LOCK.unrelated", "1\n");
    const CheckResult result = check(system);
    // Two of the four files remain: the lock of ttyUSB1 has its process 77 alive, and
    // LOCK.unrelated is no port's lock.
    QCOMPARE(result.findings.size(), 2);
    // /var/lock is looked at first.
    QCOMPARE(result.findings[0].kind, Kind::StaleLockFile);
    // A slash cannot stand in a file name, so the lock of /dev/pts/3 is called pts_3 and the
    // report turns the name back.
    QCOMPARE(result.findings[0].summary,
             QStringLiteral("A stale lock file holds /dev/pts/3: /var/lock/LCK..pts_3."));
    QVERIFY(result.findings[0].explanation.contains("Process 10000"));
    QCOMPARE(result.findings[1].summary,
             QStringLiteral("A stale lock file holds /dev/ttyUSB0: /run/lock/LCK..ttyUSB0."));
    // No sudo here: check() passes the id the test runs under, and that user made the file.
    QCOMPARE(result.findings[1].fix, QStringList{"rm /run/lock/LCK..ttyUSB0"});
    QVERIFY(result.findings[1].explanation.contains("Process 4242"));

    // /var/lock as a link to /run/lock is looked at once.
    FakeSystem linked;
    linked.file("/run/lock/LCK..ttyS0", "4242\n").link("/var/lock", linked.root() + "/run/lock");
    // One lock seen under two folder names would otherwise be reported twice.
    QCOMPARE(check(linked).findings.size(), 1);
}

// What stands where ttyUSB0's lock file belongs: judged without waiting on it or
// following it, and neither a trap (a named pipe that would hold every reader for ever)
// nor a lie (a number the system has since given to another program).
void TstPortDiagnosis::lockFilesNobodyHolds_data()
{
    QTest::addColumn<QString>("file");     // a lock's text, or "pipe", "link", "folder", "huge"
    QTest::addColumn<int>("startedAfter"); // seconds from the lock's writing to pid 77's start;
                                           // no process 77 for -9999
    QTest::addColumn<uint>("owner");       // the lock file's owner; the user is 1000
    QTest::addColumn<int>("verdict");      // LockVerdict::Kind
    QTest::addColumn<QString>("says");     // in the verdict and the check's finding
    QTest::addColumn<QString>("fix");      // the check's command, empty for no finding

    using V = LockVerdict::Kind;
    const QString rm = "rm /run/lock/LCK..ttyUSB0";
    // Process 77 began 60 seconds before the lock was written, so it can be the one that wrote it.
    QTest::newRow("held by the process that made it") << "77\n"
                                                      << -60 << 1000u << int(V::Held) << ""
                                                      << "";
    // A start worked out from the boot time in whole seconds and from clock ticks can come out
    // slightly late. One second after the lock must therefore still count as the lock's own
    // process.
    QTest::newRow("its process began a moment before the clock's second turned")
        << "77\n"
        << 1 << 1000u << int(V::Held) << ""
        << "";
    // An hour is far beyond that allowance: the process that wrote the lock is gone and its number
    // has been given out again, so the lock is stale although a process 77 exists.
    QTest::newRow("the number now belongs to a later program")
        << "77\n"
        << 3600 << 1000u << int(V::Stale)
        << "now belongs to sleep (pid 77), started after the lock was made" << rm;
    QTest::newRow("its process has ended")
        << "      77\n"
        << -9999 << 1000u << int(V::Stale) << "Process 77, which made it, has ended" << rm;
    // The folder is sticky, so only a file's owner or root may remove it. For a lock that belongs
    // to user 0 the command needs sudo.
    QTest::newRow("another user's, its process ended")
        << "77\n"
        << -9999 << 0u << int(V::Stale) << "has ended"
        << "sudo " + rm;
    // From here on the thing in the lock's place is no lock file whatever its content, so the
    // verdict is of a kind of its own. The command to remove it stays the same.
    QTest::newRow("a named pipe") << "pipe" << -9999 << 1000u << int(V::Unholdable)
                                  << "It is a named pipe, not a lock file" << rm;
    QTest::newRow("a link to a device") << "link" << -9999 << 1000u << int(V::Unholdable)
                                        << "It is a symbolic link, not a lock file" << rm;
    QTest::newRow("a folder") << "folder" << -9999 << 1000u << int(V::Unholdable)
                              << "It is a folder, not a lock file" << rm;
    QTest::newRow("a huge file") << "huge" << -9999 << 1000u << int(V::Unholdable)
                                 << "It is a file of 5000000 bytes, not a lock file" << rm;
}

void TstPortDiagnosis::lockFilesNobodyHolds()
{
    QFETCH(QString, file);
    QFETCH(int, startedAfter);
    QFETCH(uint, owner);
    QFETCH(int, verdict);
    QFETCH(QString, says);
    QFETCH(QString, fix);

    FakeSystem system;
    system.folder("/run/lock");
    const QString lock = system.root() + "/run/lock/LCK..ttyUSB0";
    // The lock folder as systems have it: anyone may add, only owners remove.
    QVERIFY(::chmod(qPrintable(system.root() + "/run/lock"), 01777) == 0);
    // The C calls below need the path as bytes in the file system's encoding.
    const QByteArray native = QFile::encodeName(lock);
    if (file == "pipe")
        QCOMPARE(::mkfifo(native.constData(), 0666), 0);
    else if (file == "link")
        system.link("/run/lock/LCK..ttyUSB0", "/dev/zero");
    else if (file == "folder")
        system.folder("/run/lock/LCK..ttyUSB0");
    else if (file == "huge")
        system.file("/run/lock/LCK..ttyUSB0", QByteArray(5000000, '7'));
    else
        system.file("/run/lock/LCK..ttyUSB0", file.toLatin1());
    // Two hours back leaves room for the row that starts its process 3600 seconds after the lock:
    // that start still lies an hour in the past.
    const QDateTime written = QDateTime::currentDateTime().addSecs(-7200);
    // The time is set through an open file, so what is not a regular file is left out: opening the
    // link would reach /dev/zero, and a folder cannot be opened for writing.
    if (file != "pipe" && file != "link" && file != "folder") {
        QFile f(lock);
        // ReadWrite keeps the content; WriteOnly alone would empty the file and with it the lock's
        // text.
        QVERIFY(f.open(QIODevice::ReadWrite) &&
                f.setFileTime(written, QFileDevice::FileModificationTime));
    }
    // lchown changes the link itself, where chown would go on to /dev/zero. The -1 leaves the
    // group as it is.
    if (::lchown(native.constData(), owner, uid_t(-1)) != 0)
        QSKIP("the lock file cannot be given to another user here");
    // Counted from the lock's time and not from now, so a row's number is the distance that
    // decides between held and stale.
    if (startedAfter != -9999)
        system.processStartedAt(77, "sleep", written.addSecs(startedAfter).toMSecsSinceEpoch());

    // Nothing here may open the pipe and wait for a writer: the watch would let such a
    // reader go (so that the test fails instead of hanging) and tell.
    std::unique_ptr<torvane::test::PipeWatch> watch;
    if (file == "pipe")
        watch = std::make_unique<torvane::test::PipeWatch>(lock);

    // The lock is read by its full path, while the root is passed as well so that process 77 is
    // looked up in the made-up /proc and not among the machine's own processes.
    const LockVerdict judged = judgeLockFile(system.root(), systemtree::readLockFile(lock));
    QCOMPARE(int(judged.kind), verdict);
    QVERIFY2(judged.why.contains(says), qPrintable(judged.why));
    // The busy port's holder is named only when the lock is held.
    QCOMPARE(portHolder("/dev/ttyUSB0", system.root()),
             judged.kind == LockVerdict::Kind::Held ? QStringLiteral("sleep (pid 77)") : QString());
    // Built here instead of with check(), because the user must be 1000 whoever runs the test. The
    // owner column then decides between "rm" and "sudo rm".
    const CheckResult result =
        runConnectionCheck(CheckInput{system.root(), QStringLiteral("tech"), {1000}, false, 1000});
    // Asked only after the verdict, the holder's search and the whole check have run, so it covers
    // all three ways to the file.
    if (watch)
        QVERIFY2(!watch->readerSeen(), "a lock file that is a named pipe was opened to be read");
    // Only the rows with a held lock have no fix, and a held lock is nothing to repair.
    if (fix.isEmpty()) {
        QVERIFY(result.findings.isEmpty());
        return;
    }
    QCOMPARE(result.findings.size(), 1);
    const CheckFinding &finding = result.findings.first();
    // The check keeps the verdict's distinction: something that cannot be a lock is a bad lock
    // file, and a real one without its process is a stale lock file.
    QCOMPARE(finding.kind, verdict == int(LockVerdict::Kind::Unholdable) ? Kind::BadLockFile
                                                                         : Kind::StaleLockFile);
    QVERIFY2(finding.summary.contains("/run/lock/LCK..ttyUSB0"), qPrintable(finding.summary));
    QVERIFY2(finding.explanation.contains(says), qPrintable(finding.explanation));
    QCOMPARE(finding.fix, QStringList{fix});
}

void TstPortDiagnosis::holderOfBusyPort()
{
    FakeSystem system;
    system.process(77, "minicom")
        .process(78, "picocom")
        .file("/run/lock/LCK..ttyUSB0", "      77\n")
        // A stale lock of ttyUSB1 names no one; the open file of picocom does.
        .file("/run/lock/LCK..ttyUSB1", "      4242\n")
        .link("/proc/78/fd/3", "/dev/ttyUSB1")
        .link("/proc/78/fd/4", "/dev/ttyUSB10");
    // The lock alone names the holder here: process 77 has no open files in the tree.
    QCOMPARE(portHolder("/dev/ttyUSB0", system.root()), QStringLiteral("minicom (pid 77)"));
    // The lock's process 4242 does not exist, so the search must go on to the open files in /proc.
    QCOMPARE(portHolder("/dev/ttyUSB1", system.root()), QStringLiteral("picocom (pid 78)"));
    // Neither a lock nor an open file points at this port, and the answer is an empty text.
    QCOMPARE(portHolder("/dev/ttyUSB2", system.root()), QString());
}

void TstPortDiagnosis::reportText()
{
    FakeSystem system;
    system.usbDevice("1-1", "0403", "6001", "FT232R USB UART", "", "usbfs").process(812, "brltty");
    // The whole report is compared, spaces and line ends included, so a change to its wording or
    // layout has to be made here too.
    QCOMPARE(connectionCheckText(check(system)),
             QStringLiteral(
                 "USB serial adapters plugged in:\n"
                 "  FTDI FT232R (0403:6001, \"FT232R USB UART\"): no serial port\n"
                 "\n"
                 "One thing to fix:\n"
                 "\n"
                 "1. brltty has taken the USB serial adapter FTDI FT232R (0403:6001, \"FT232R "
                 "USB UART\"): no serial port was made for it.\n"
                 "   brltty, a service for Braille displays, claims adapters with this chip on "
                 "many desktop systems, and the serial driver lets go of them. Who needs brltty "
                 "for a Braille display keeps it and stops it from taking adapters instead: sudo "
                 "systemctl mask brltty-udev.service\n"
                 "   Fix:\n"
                 "     sudo apt-get remove brltty\n"
                 "   Then unplug the lead and plug it in again.\n"));

    // An empty tree shows that a lead not being plugged in is stated in the text but is not
    // counted as a finding.
    FakeSystem empty;
    QCOMPARE(connectionCheckText(check(empty)),
             QStringLiteral("No USB serial adapter with a known chip (CH340/CH341, CP210x, FTDI, "
                            "PL2303) is plugged in.\n\nNothing was found that keeps a lead from "
                            "being listed or opened.\n"));
}

// Where no system tree can be read: the ports alone tell which adapters are there.
void TstPortDiagnosis::portsCheck_data()
{
    QTest::addColumn<QList<SerialPortEntry>>("ports");
    QTest::addColumn<QString>("adapters"); // as the report lists them, or empty
    QTest::addColumn<bool>("noPortFound");

    // The last member is the USB id, which is empty for a port that is built in.
    const SerialPortEntry builtIn{"COM1", "Communications Port", "(Standard port types)", ""};
    const SerialPortEntry ch340{"COM3", "USB-SERIAL CH340", "wch.cn", "1a86:7523"};
    // This entry does have a USB id, but not one of a known serial chip, so it must not pass for
    // the lead's adapter.
    const SerialPortEntry other{"COM7", "Arduino Uno", "Arduino LLC", "2341:0043"};
    QTest::newRow("no port at all") << QList<SerialPortEntry>{} << QString() << true;
    // Ports are there, but none that belongs to a known adapter, so the result is the same as with
    // no port at all.
    QTest::newRow("only a built-in port and an unknown USB device")
        << QList<SerialPortEntry>{builtIn, other} << QString() << true;
    QTest::newRow("an adapter beside a built-in port")
        << QList<SerialPortEntry>{builtIn, ch340}
        << "  CH340 (1a86:7523, \"USB-SERIAL CH340\"): COM3\n"
        << false;
}

void TstPortDiagnosis::portsCheck()
{
    QFETCH(QList<SerialPortEntry>, ports);
    QFETCH(QString, adapters);
    QFETCH(bool, noPortFound);

    // This variant takes the port list as its only source: no tree, user or groups.
    const CheckResult result = runPortsCheck(ports);
    const QString text = connectionCheckText(result);
    if (adapters.isEmpty())
        QVERIFY2(text.startsWith(QLatin1String("No USB serial adapter with a known chip")),
                 qPrintable(text));
    else
        QVERIFY2(text.contains(adapters), qPrintable(text));
    // Here a missing adapter is itself the finding, unlike in the check of a system tree, where
    // reportText() expects none. The comparison also guards front() below against an empty list.
    QCOMPARE(result.findings.size(), noPortFound ? 1 : 0);
    if (noPortFound) {
        QCOMPARE(result.findings.front().kind, CheckFinding::Kind::NoComPort);
        // Where to look, and what to install, as the technician types and reads it.
        QVERIFY2(text.contains(QLatin1String("     devmgmt.msc\n")), qPrintable(text));
        QVERIFY(text.contains(QLatin1String("CH340/CH341, CP210x, FTDI or PL2303")));
    } else {
        QVERIFY(text.endsWith(QLatin1String("Nothing was found that keeps a lead from being "
                                            "listed or opened.\n")));
    }
}

void TstPortDiagnosis::openFailureTexts_data()
{
    using R = PortOpenFailure::Reason;
    // The reason travels through the table as an int and is cast back in the test.
    QTest::addColumn<int>("reason");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("holder");
    QTest::addColumn<QString>("details");

    // The device's own group is the one to join, whatever its name: uucp here, not a fixed
    // dialout.
    QTest::newRow("permission, device group")
        << int(R::PermissionDenied) << "uucp"
        << ""
        << "Port: /dev/ttyUSB0\nPermission denied: the user tech may not use this port. Add the "
           "user to the group \"uucp\":\n    sudo usermod -aG uucp tech\nthen log out and in "
           "again.";
    // Joining the group root is not offered, so the advice falls back to dialout.
    QTest::newRow("permission, device of root")
        << int(R::PermissionDenied) << "root"
        << ""
        << "Port: /dev/ttyUSB0\nPermission denied: the user tech may not use this port. Add the "
           "user to the group \"dialout\":\n    sudo usermod -aG dialout tech\nthen log out and "
           "in again.";
    // The "-" is a mark for the test function, not a group name: it makes it fill in the device
    // file's description and the adapter's id. The text must then offer a udev rule, since joining
    // a group would not help.
    QTest::newRow("permission, no group may use the device")
        << int(R::PermissionDenied) << "-"
        << ""
        << "Port: /dev/ttyUSB0\nPermission denied: the port's device file is crw------- root "
           "root, so no group gives the user tech access to it. A udev rule gives the lead's port "
           "to the group \"dialout\":\n    echo 'SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"1a86\", "
           "ATTRS{idProduct}==\"7523\", GROUP=\"dialout\", MODE=\"0660\"' | sudo tee "
           "/etc/udev/rules.d/70-serial-lead.rules\n    sudo udevadm control --reload-rules\nthen "
           "unplug the lead and plug it in again (and, if tech is not in \"dialout\" yet: sudo "
           "usermod -aG dialout tech, then log out and in again).";
    QTest::newRow("busy, holder known")
        << int(R::InUse) << "dialout"
        << "minicom (pid 77)"
        << "Port: /dev/ttyUSB0\nThe port is in use by another program: minicom (pid 77). Close "
           "that program, then connect again.";
    // With an empty holder the sentence closes without the colon and the name, and the advice
    // stays the same.
    QTest::newRow("busy, holder unknown")
        << int(R::InUse) << "dialout"
        << ""
        << "Port: /dev/ttyUSB0\nThe port is in use by another program. Close that program, then "
           "connect again.";
}

void TstPortDiagnosis::openFailureTexts()
{
    QFETCH(int, reason);
    QFETCH(QString, group);
    QFETCH(QString, holder);
    QFETCH(QString, details);
    PortOpenFailure failure;
    failure.portName = QStringLiteral("/dev/ttyUSB0");
    failure.reason = PortOpenFailure::Reason(reason);
    failure.group = group;
    failure.holder = holder;
    // The order matters: the mark has already been copied into failure.group and must be replaced
    // before the text is made. groupHelps = false goes with the udev rule in the expected text,
    // and usbId supplies the ids in it.
    if (group == QLatin1String("-")) { // the device file gives no group access
        failure.group = QStringLiteral("root");
        failure.node = QStringLiteral("crw------- root root");
        failure.groupHelps = false;
        failure.usbId = QStringLiteral("1a86:7523");
    }
    failure.userName = QStringLiteral("tech");
    // The complete text is compared, so the rows also fix its line breaks and the indent of the
    // commands.
    QCOMPARE(openFailureDetails(failure), details);
}

// Runs on a QCoreApplication, so no display is needed. The moc file is included after it because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstPortDiagnosis)
#include "tst_port_diagnosis.moc"
