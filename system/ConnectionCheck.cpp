/*
 * Looks for reasons why a USB serial lead gets no port, or why its port cannot be opened, and
 * words them with commands that help. liveCheckInput gathers the user and groups, and
 * runConnectionCheck passes one CheckResult through five checks that read system files below
 * input.root and append findings. The adapter check must come before the port-node check, which
 * reads the adapters it stored. On Windows, runPortsCheck fills the same result from the port list
 * alone. connectionCheckText turns either result into text; the commands are only shown there, not
 * run.
 */
#include "system/ConnectionCheck.h"

#include "system/LockFileCheck.h"
#include "system/PortNodeAccess.h"
#include "system/PortOpenFailure.h"
#include "system/SerialPortList.h"
#include "system/SystemTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <vector>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace torvane {

namespace {

using Kind = CheckFinding::Kind;

// One row of the chip table. The id is the lookup key, written as lower-case "vendor:product"; the
// module is the name that ends up in the modprobe command shown to the user.
struct Chip
{
    const char *usbId;
    const char *name;
    const char *module;
};

// The chips of USB serial adapters the kernel has a driver of its own for.
constexpr Chip kChips[] = {
    {"1a86:7523", "CH340", "ch341"},          {"1a86:5523", "CH341", "ch341"},
    {"10c4:ea60", "CP210x", "cp210x"},        {"10c4:ea70", "CP2105", "cp210x"},
    {"10c4:ea71", "CP2108", "cp210x"},        {"0403:6001", "FTDI FT232R", "ftdi_sio"},
    {"0403:6010", "FTDI FT2232", "ftdi_sio"}, {"0403:6011", "FTDI FT4232", "ftdi_sio"},
    {"0403:6014", "FTDI FT232H", "ftdi_sio"}, {"0403:6015", "FTDI FT-X", "ftdi_sio"},
    {"067b:2303", "PL2303", "pl2303"},        {"067b:23a3", "PL2303GC", "pl2303"},
};

// The known chip with this vendor:product id, or null.
const Chip *chipOf(const QString &usbId)
{
    // The comparison is case-sensitive, so callers must pass the id in lower case. The result
    // points into the constant table and stays valid for the whole run.
    const Chip *chip = std::find_if(std::begin(kChips), std::end(kChips),
                                    [&](const Chip &c) { return usbId == QLatin1String(c.usbId); });
    return chip == std::end(kChips) ? nullptr : chip;
}

// First line of a file without surrounding blanks or the line end. A file that is missing or
// cannot be opened reads as empty, which callers treat as "not known".
QString readLine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readLine()).trimmed();
}

// The path as the user types it: without the made-up root of a test.
QString shown(const QString &root, const QString &path)
{
    // Only the length of the root is cut off, so the path must begin with it. Root "/tmp/t" turns
    // "/tmp/t/etc/group" into "/etc/group"; an empty root leaves the path whole.
    return path.mid(root.size());
}

// Lists the processes anew on each call and needs the exact name, in the same case.
bool processRunning(const QString &root, const QString &name)
{
    const QList<qint64> pids = systemtree::processes(root);
    return std::any_of(pids.begin(), pids.end(),
                       [&](qint64 pid) { return systemtree::processName(root, pid) == name; });
}

// Gives, for example, CH340 (1a86:7523, "USB Serial"), or CH340 (1a86:7523) when the device
// reports no product text.
QString adapterName(const UsbSerialAdapter &adapter)
{
    QString name = QStringLiteral("%1 (%2").arg(adapter.chip, adapter.usbId);
    if (!adapter.product.isEmpty())
        name += QStringLiteral(", \"%1\"").arg(adapter.product);
    return name + QLatin1Char(')');
}

// The serial device an interface folder of sysfs carries: a "ttyUSB0" folder of the
// USB serial drivers, or "tty/ttyACM0" of the modem class driver.
QString interfacePort(const QDir &interface)
{
    // A folder named just "tty" is the container the modem class driver uses, not a port, so it is
    // passed over here and searched below.
    for (const QString &entry : interface.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (entry.startsWith(QLatin1String("tty")) && entry != QLatin1String("tty"))
            return QStringLiteral("/dev/") + entry;
    }
    const QStringList tty = QDir(interface.filePath(QStringLiteral("tty")))
                                .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return tty.isEmpty() ? QString() : QStringLiteral("/dev/") + tty.first();
}

// Walks sysfs for devices with a known chip. For each adapter returned, exactly one entry is
// appended to usbfsNodes, so the same index serves both lists as long as the caller passes in an
// empty one.
QList<UsbSerialAdapter> usbSerialAdapters(const QString &root, QList<QString> *usbfsNodes)
{
    QList<UsbSerialAdapter> adapters;
    const QDir devices(root + QStringLiteral("/sys/bus/usb/devices"));
    const QStringList entries = devices.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &device : entries) {
        if (device.contains(QLatin1Char(':')))
            continue; // an interface, taken with its device
        const QString folder = devices.filePath(device);
        // sysfs keeps the two halves of the id in separate files. If both are missing the id is
        // just ":", which matches no chip, so such an entry drops out below.
        const QString usbId = readLine(folder + QStringLiteral("/idVendor")).toLower() +
                              QLatin1Char(':') +
                              readLine(folder + QStringLiteral("/idProduct")).toLower();
        const Chip *chip = chipOf(usbId);
        if (!chip)
            continue;
        UsbSerialAdapter adapter;
        adapter.chip = QLatin1String(chip->name);
        adapter.module = QLatin1String(chip->module);
        adapter.usbId = usbId;
        adapter.product = readLine(folder + QStringLiteral("/product"));
        for (const QString &entry : entries) {
            // Interfaces are named after their device: "1-2:1.0" belongs to "1-2". The colon in
            // the prefix keeps "1-2.1:1.0" and "1-20:1.0", which belong to other devices, from
            // matching.
            if (!entry.startsWith(device + QLatin1Char(':')))
                continue;
            const QDir interface(devices.filePath(entry));
            // An adapter may have several interfaces. The first one in name order that has a port
            // supplies it, and the driver is likewise taken from the first interface bound to one.
            if (adapter.port.isEmpty())
                adapter.port = interfacePort(interface);
            // "driver" is a symbolic link into the driver's folder, and its last path part is the
            // driver's name, such as "ch341", or "usbfs" when a program has claimed the interface.
            // An unbound interface has no such link and leaves the name empty.
            const QString driver =
                QFile::symLinkTarget(interface.filePath(QStringLiteral("driver")));
            if (!driver.isEmpty() && adapter.driver.isEmpty())
                adapter.driver = QFileInfo(driver).fileName();
        }
        // The device node a program claims the adapter through.
        const int bus = readLine(folder + QStringLiteral("/busnum")).toInt();
        const int number = readLine(folder + QStringLiteral("/devnum")).toInt();
        // Bus 1, device 5 becomes "/dev/bus/usb/001/005". When either number is missing an empty
        // string is appended instead of nothing, since skipping it would shift the entries of all
        // later adapters.
        usbfsNodes->append(bus > 0 && number > 0 ? QStringLiteral("/dev/bus/usb/%1/%2")
                                                       .arg(bus, 3, 10, QLatin1Char('0'))
                                                       .arg(number, 3, 10, QLatin1Char('0'))
                                                 : QString());
        adapters << adapter;
    }
    return adapters;
}

// Stores the adapters in the result and explains those without a port. The causes are tried in a
// fixed order, and each adapter gets at most one finding.
void checkAdapters(const CheckInput &input, CheckResult &result)
{
    QList<QString> usbfsNodes;
    result.adapters = usbSerialAdapters(input.root, &usbfsNodes);
    const bool brltty = processRunning(input.root, QStringLiteral("brltty"));
    for (qsizetype i = 0; i < result.adapters.size(); ++i) {
        const UsbSerialAdapter &adapter = result.adapters[i];
        if (!adapter.port.isEmpty())
            continue;
        const QString name = adapterName(adapter);
        const QString replug = QStringLiteral("Then unplug the lead and plug it in again.");
        // Tested before the usbfs case, because brltty can hold an adapter through usbfs too; the
        // other way round, the advice would be to kill one process instead of dealing with the
        // service.
        if (brltty) {
            result.findings << CheckFinding{
                Kind::AdapterClaimed,
                QStringLiteral("brltty has taken the USB serial adapter %1: no serial port was "
                               "made for it.")
                    .arg(name),
                QStringLiteral("brltty, a service for Braille displays, claims adapters with "
                               "this chip on many desktop systems, and the serial driver lets go "
                               "of them. Who needs brltty for a Braille display keeps it and "
                               "stops it from taking adapters instead: sudo systemctl mask "
                               "brltty-udev.service"),
                {QStringLiteral("sudo apt-get remove brltty")},
                replug};
            continue;
        }
        if (adapter.driver == QLatin1String("usbfs")) {
            const QString holder =
                usbfsNodes[i].isEmpty() ? QString() : portHolder(usbfsNodes[i], input.root);
            // Takes the process number out of the holder text: what follows the last "pid ", less
            // a closing bracket. "tool (pid 1234)" gives "1234". Searching from the end keeps a
            // program name that itself contains "pid " from being taken for the number. Without a
            // match the number stays empty.
            const qsizetype pidAt = holder.lastIndexOf(QLatin1String("pid "));
            const QString pid = pidAt < 0
                                    ? QString()
                                    : holder.mid(pidAt + 4).chopped(holder.endsWith(u')') ? 1 : 0);
            // With a process number the fix is to end that process; without one it falls back to
            // loading the chip's kernel module. The holder is added to the summary only when it is
            // known.
            result.findings << CheckFinding{
                Kind::AdapterClaimed,
                QStringLiteral("A program has taken the USB serial adapter %1%2: no serial port "
                               "was made for it.")
                    .arg(name, holder.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(holder)),
                QStringLiteral("The program talks to the adapter directly, past the serial "
                               "driver."),
                {pid.isEmpty() ? QStringLiteral("sudo modprobe %1").arg(adapter.module)
                               : QStringLiteral("kill %1").arg(pid)},
                replug};
            continue;
        }
        // No interface is bound to a driver at all, so loading the module is what is left to
        // advise.
        if (adapter.driver.isEmpty()) {
            result.findings << CheckFinding{
                Kind::AdapterNoDriver,
                QStringLiteral("The USB serial adapter %1 has no driver: no serial port was "
                               "made for it.")
                    .arg(name),
                QStringLiteral("Its driver, the kernel module \"%1\", is not loaded.")
                    .arg(adapter.module),
                {QStringLiteral("sudo modprobe %1").arg(adapter.module)},
                replug};
        }
    }
}

// Reports the running service whether or not an adapter is plugged in, since it also gets in the
// way of a lead connected later.
void checkModemManager(const CheckInput &input, CheckResult &result)
{
    if (!processRunning(input.root, QStringLiteral("ModemManager")))
        return;
    result.findings << CheckFinding{
        Kind::ModemManager,
        QStringLiteral("ModemManager is running."),
        QStringLiteral("It opens every serial port that appears, for some seconds, to ask "
                       "whether a modem answers: meanwhile the port is busy and the controller "
                       "gets questions it does not know. A computer that needs no mobile modem "
                       "can do without it."),
        {QStringLiteral("sudo systemctl disable --now ModemManager")},
        {}};
}

// One line of the group file: "dialout:x:20:user1,user2" gives the name "dialout", the id 20 and
// two members. The password field is not kept.
struct GroupEntry
{
    QString name;
    uint gid = 0;
    QStringList members;
};

// Reads the whole group file. Lines with fewer than four fields are skipped, and a file that
// cannot be opened gives an empty list, with which the group check finds nothing to report.
QList<GroupEntry> readGroups(const QString &root)
{
    QList<GroupEntry> groups;
    QFile file(root + QStringLiteral("/etc/group"));
    if (!file.open(QIODevice::ReadOnly))
        return groups;
    while (!file.atEnd()) {
        const QStringList fields = QString::fromUtf8(file.readLine()).trimmed().split(u':');
        if (fields.size() < 4)
            continue;
        groups << GroupEntry{fields[0], fields[2].toUInt(),
                             fields[3].split(u',', Qt::SkipEmptyParts)};
    }
    return groups;
}

// The user's primary group, from the password file; -1 when the user is not in it.
qint64 primaryGroup(const QString &root, const QString &user)
{
    QFile file(root + QStringLiteral("/etc/passwd"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    while (!file.atEnd()) {
        const QStringList fields = QString::fromUtf8(file.readLine()).trimmed().split(u':');
        // The fourth field is the primary group's id. It is returned in 64 bits so that -1 for
        // "not found" cannot equal any unsigned 32-bit group id.
        if (fields.size() >= 4 && fields[0] == user)
            return fields[3].toLongLong();
    }
    return -1;
}

// Compares three things: the groups that own the serial devices, the groups the account has on
// file, and the groups this process really runs with. The last two differ after the user was added
// to a group without logging in again.
void checkGroups(const CheckInput &input, CheckResult &result)
{
    // Root may open the ports without a group, and without a user name neither the membership test
    // nor the usermod command could be made.
    if (input.isRoot || input.userName.isEmpty())
        return;
    const QList<GroupEntry> groups = readGroups(input.root);
    // The groups of the serial devices present, or the usual one when none is.
    QList<uint> gids;
    const QDir dev(input.root + QStringLiteral("/dev"));
    // QDir::System is needed because device nodes are not regular files and would otherwise be
    // left out of the listing; QDir::Files lets regular files count as well.
    const QFileInfoList devices =
        dev.entryInfoList({QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*")},
                          QDir::System | QDir::Files, QDir::Name);
    for (const QFileInfo &device : devices) {
        const auto others = QFileDevice::ReadOther | QFileDevice::WriteOther;
        // Both bits must be set: a port that everyone may read but not write still depends on its
        // group.
        if ((device.permissions() & others) == others)
            continue;
        // Two ports of the same group would otherwise give the same finding twice.
        if (!gids.contains(device.groupId()))
            gids << device.groupId();
    }
    // This asks for no devices, not for no group ids: when ports are present but open to everyone,
    // the id list stays empty on purpose and no group is demanded.
    if (devices.isEmpty()) {
        for (const GroupEntry &group : groups) {
            if (group.name == QLatin1String("dialout"))
                gids << group.gid;
        }
    }
    const qint64 primary = primaryGroup(input.root, input.userName);
    for (const uint gid : gids) {
        const auto group = std::find_if(groups.begin(), groups.end(),
                                        [&](const GroupEntry &g) { return g.gid == gid; });
        // A group id without an entry in the file has no name to put into a command, and the user
        // is not told to join root's group.
        if (group == groups.end() || group->name == QLatin1String("root"))
            continue;
        // The running process already has the group, so nothing needs fixing, whatever the files
        // say.
        if (input.processGroups.contains(gid))
            continue;
        // The files grant the group but the process lacks it, so a new login is enough and usermod
        // would change nothing. The primary group is asked for separately because the member list
        // in the group file normally does not name it.
        if (group->members.contains(input.userName) || primary == qint64(gid)) {
            result.findings << CheckFinding{
                Kind::GroupNotInSession,
                QStringLiteral("The user %1 is in the group \"%2\", but this session began "
                               "before that.")
                    .arg(input.userName, group->name),
                QStringLiteral("A new group counts from the next login on."),
                {QStringLiteral("newgrp %1").arg(group->name)},
                QStringLiteral("That gives the group to programs started from that shell; log "
                               "out and in again to give it to all.")};
            continue;
        }
        result.findings << CheckFinding{
            Kind::NotInGroup,
            QStringLiteral("The user %1 is not in the group \"%2\", which owns the serial ports.")
                .arg(input.userName, group->name),
            QStringLiteral("Without it the ports cannot be opened (\"Permission denied\")."),
            {QStringLiteral("sudo usermod -aG %1 %2").arg(group->name, input.userName)},
            QStringLiteral("Then log out and in again.")};
    }
}

// The user's name for an id, from the password file; empty when it is not there.
QString userNameOf(const QString &root, uint uid)
{
    QFile file(root + QStringLiteral("/etc/passwd"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    while (!file.atEnd()) {
        const QStringList fields = QString::fromUtf8(file.readLine()).trimmed().split(u':');
        // An empty id field converts to 0, so without the test for emptiness such a line would
        // pass for root's.
        if (fields.size() >= 4 && fields[2].toUInt() == uid && !fields[2].isEmpty())
            return fields[0];
    }
    return {};
}

// A port whose device file no group of the user may use, and no group could: only a
// rule that gives it to a group when it appears helps (the group check covers a port
// whose group would do).
void checkPortNodes(const CheckInput &input, CheckResult &result)
{
    // The same two exceptions as in the group check: root needs no group, and the fix commands
    // need a user name.
    if (input.isRoot || input.userName.isEmpty())
        return;
    const QList<GroupEntry> groups = readGroups(input.root);
    const QDir dev(input.root + QStringLiteral("/dev"));
    const QFileInfoList devices =
        dev.entryInfoList({QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*")},
                          QDir::System | QDir::Files, QDir::Name);
    for (const QFileInfo &device : devices) {
        const NodeAccess node = readNodeAccess(device.filePath());
        // Three kinds of port are left out: one whose rights could not be read, one this process
        // may already use, and one whose group has read and write, for which joining the group is
        // the remedy.
        if (!node.known || mayReadWrite(node, input.userId, input.processGroups) ||
            groupMayReadWrite(node))
            continue;
        // Built without input.root, because the adapters store their port in this form as well;
        // with the root in front, no adapter would match under a test tree.
        const QString port = QStringLiteral("/dev/") + device.fileName();
        const auto adapter =
            std::find_if(result.adapters.begin(), result.adapters.end(),
                         [&](const UsbSerialAdapter &a) { return a.port == port; });
        const auto groupOf = [&](uint gid) {
            const auto group = std::find_if(groups.begin(), groups.end(),
                                            [&](const GroupEntry &g) { return g.gid == gid; });
            return group == groups.end() ? QString() : group->name;
        };
        // The adapter's id goes into the rule's commands. It is empty when no adapter found
        // earlier has this port, for instance a ttyACM device whose chip is not in the table.
        QStringList fix = udevRuleCommands(
            adapter == result.adapters.end() ? QString() : adapter->usbId, device.fileName());
        const auto dialout = std::find_if(groups.begin(), groups.end(), [](const GroupEntry &g) {
            return g.name == QLatin1String("dialout");
        });
        // Membership counts from any of three sources: the member list on file, the groups of this
        // process, or the primary group. When all three fail, or the group file has no "dialout",
        // the command to join it is added.
        const bool inDialout = dialout != groups.end() &&
                               (dialout->members.contains(input.userName) ||
                                input.processGroups.contains(dialout->gid) ||
                                primaryGroup(input.root, input.userName) == qint64(dialout->gid));
        if (!inDialout)
            fix << QStringLiteral("sudo usermod -aG dialout %1").arg(input.userName);
        result.findings << CheckFinding{
            Kind::PortClosed,
            QStringLiteral("%1 is %2: it gives the user %3 no right to read and write it, and "
                           "no group that could.")
                .arg(
                    port,
                    describeNode(node, userNameOf(input.root, node.ownerId), groupOf(node.groupId)),
                    input.userName),
            QStringLiteral("Joining a group does not help: the port's device file gives read "
                           "and write to no group a user may join. A udev rule gives the lead's "
                           "port to the group \"dialout\" each time it is plugged in."),
            fix,
            inDialout ? QStringLiteral("Then unplug the lead and plug it in again.")
                      : QStringLiteral("Then log out and in again, and unplug the lead and plug "
                                       "it in again.")};
    }
}

// Goes through the lock files in each lock folder and reports those that no running process
// accounts for. The findings are for all serial devices, not only for the USB ones.
void checkLockFiles(const CheckInput &input, CheckResult &result)
{
    for (const QString &folder : systemtree::lockFolders(input.root)) {
        const QDir dir(folder);
        // Directories and special files are listed along with regular files, so that an entry with
        // a lock's name that cannot be a lock file is seen and judged too.
        const QFileInfoList entries = dir.entryInfoList(
            {QStringLiteral("LCK..*")},
            QDir::Files | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &lock : entries) {
            // Read without waiting: a named pipe there would hold the check for ever.
            const systemtree::LockFileState state = systemtree::readLockFile(lock.filePath());
            const LockVerdict verdict = judgeLockFile(input.root, state);
            // A lock passes only when it is judged held and also names a process; a positive
            // process number alone is not enough.
            if (verdict.kind == LockVerdict::Kind::Held && state.pid > 0)
                continue;
            const QString path = shown(input.root, lock.filePath());
            // Skips the five characters of "LCK.." and turns underscores back into slashes:
            // "LCK..ttyUSB0" gives "ttyUSB0", and "LCK..pts_3" gives "pts/3".
            const QString device = lock.fileName().mid(5).replace(u'_', u'/');
            // The command gets the path as the user sees it, while the permission test needs the
            // real path including the root.
            const QString fix = lockRemovalCommand(
                path, mayRemoveLockFile(lock.filePath(), state, input.userId, input.isRoot));
            // Chooses the kind, the summary and the explanation together, so they must stay in
            // step. For a stale lock with a process number, the last character of the reason is
            // cut off so that the sentence can go on with the semicolon.
            const bool bad = verdict.kind == LockVerdict::Kind::Unholdable;
            result.findings << CheckFinding{
                bad ? Kind::BadLockFile : Kind::StaleLockFile,
                (bad ? QStringLiteral("The lock file of /dev/%1 is no lock file: %2.")
                     : QStringLiteral("A stale lock file holds /dev/%1: %2."))
                    .arg(device, path),
                bad ? verdict.why
                    : (state.pid > 0 ? verdict.why.chopped(1)
                                     : QStringLiteral("It names no process")) +
                          QStringLiteral(
                              "; programs that honour lock files take the port for busy."),
                {fix},
                {}};
        }
    }
}

} // namespace

CheckResult runConnectionCheck(const CheckInput &input)
{
    CheckResult result;
    // The order here is also the order in which the findings are numbered in the text.
    checkAdapters(input, result);
    checkModemManager(input, result);
    checkGroups(input, result);
    checkPortNodes(input, result);
    checkLockFiles(input, result);
    return result;
}

// Works from a list of ports instead of system files, so each adapter it reports has a port entry;
// ports with an unknown id are passed over. The adapter is filled by position, with its last two
// fields left empty, so a change to the field order of UsbSerialAdapter must be followed here.
CheckResult runPortsCheck(const QList<SerialPortEntry> &ports)
{
    CheckResult result;
    for (const SerialPortEntry &port : ports) {
        if (const Chip *chip = chipOf(port.usbId))
            result.adapters << UsbSerialAdapter{
                QString::fromLatin1(chip->name), port.usbId, port.description, port.name, {}, {}};
    }
    // A single finding covers the whole computer: an adapter without a driver has no entry in the
    // port list, so it cannot be named.
    if (result.adapters.isEmpty())
        result.findings << CheckFinding{
            Kind::NoComPort,
            QStringLiteral("No port of a USB serial adapter with a known chip is there."),
            QStringLiteral("An adapter that is plugged in but has no driver shows in the Device "
                           "Manager under \"Other devices\" or with a yellow mark, and gets no "
                           "COM port."),
            {QStringLiteral("devmgmt.msc")},
            QStringLiteral("Install the driver of the adapter's chip (CH340/CH341, CP210x, FTDI "
                           "or PL2303) from the chip's maker, then plug the lead in again.")};
    return result;
}

// Windows has no sysfs, group file or lock folders to read, so only the port list is examined
// there.
CheckResult runLiveConnectionCheck()
{
#ifdef Q_OS_WIN
    return runPortsCheck(serialPortEntries());
#else
    return runConnectionCheck(liveCheckInput());
#endif
}

// Lists the adapters first, with or without a port, and then the numbered findings. An adapter
// list and an empty findings list can occur together, as can the reverse, so the two parts are
// worded independently.
QString connectionCheckText(const CheckResult &result)
{
    QString text;
    if (result.adapters.isEmpty()) {
        text += QStringLiteral("No USB serial adapter with a known chip (CH340/CH341, CP210x, "
                               "FTDI, PL2303) is plugged in.\n");
    } else {
        text += QStringLiteral("USB serial adapters plugged in:\n");
        for (const UsbSerialAdapter &adapter : result.adapters)
            text +=
                QStringLiteral("  %1: %2\n")
                    .arg(adapterName(adapter),
                         adapter.port.isEmpty() ? QStringLiteral("no serial port") : adapter.port);
    }
    text += QLatin1Char('\n');
    if (result.findings.isEmpty())
        return text + QStringLiteral("Nothing was found that keeps a lead from being listed or "
                                     "opened.\n");
    text += result.findings.size() == 1
                ? QStringLiteral("One thing to fix:\n")
                : QStringLiteral("%1 things to fix:\n").arg(result.findings.size());
    int number = 0;
    for (const CheckFinding &finding : result.findings) {
        // The number is put in first, then the two texts in one step. In separate steps, a percent
        // sign followed by a digit in the summary, which can carry a device's product text, would
        // be taken for a placeholder.
        text += QStringLiteral("\n%1. %2\n   %3\n   Fix:\n")
                    .arg(++number)
                    .arg(finding.summary, finding.explanation);
        for (const QString &command : finding.fix)
            text += QStringLiteral("     %1\n").arg(command);
        if (!finding.afterFix.isEmpty())
            text += QStringLiteral("   %1\n").arg(finding.afterFix);
    }
    return text;
}

// Describes the running process. input.root is not set here and keeps its default. Outside Unix,
// so do isRoot and processGroups.
CheckInput liveCheckInput()
{
    CheckInput input;
    input.userName = currentUserName();
    input.userId = currentUserId();
#ifdef Q_OS_UNIX
    input.isRoot = ::geteuid() == 0;
    // The first call only asks how many groups there are, the second fetches them. The list is
    // used only if the second call returns the same count; a failure, reported as -1, leaves it
    // empty.
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(size_t(std::max(count, 0)));
    if (count > 0 && ::getgroups(count, groups.data()) == count)
        for (const gid_t gid : groups)
            input.processGroups << uint(gid);
    // POSIX leaves open whether getgroups includes the effective group, so it is added by hand. A
    // duplicate does no harm, as the list is only searched here.
    input.processGroups << ::getegid();
#endif
    return input;
}

} // namespace torvane
