/*
 * Works out who may read and write a device file from its owner, group, mode and POSIX access
 * list. readNodeAccess gathers these into a NodeAccess, with the access list on Linux only;
 * mayReadWrite and groupMayReadWrite then decide from those values without touching the file
 * again. describeNode and udevRuleCommands supply the text for the user: how the file stands, and
 * the commands that set a rule for it.
 */
#include "system/PortNodeAccess.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#ifdef Q_OS_LINUX
#include <sys/stat.h>
#include <sys/xattr.h>
#endif

namespace torvane {

namespace {

constexpr quint16 kReadWrite = 4 | 2;

// Higher bits are ignored, so a mode may be passed shifted but not masked: 0660 >> 3 is 066, whose
// last digit 6 passes, while 0440 >> 3 ends in 4 and fails.
bool readWrite(uint perm)
{
    return (perm & kReadWrite) == kReadWrite;
}

} // namespace

std::vector<NodeAccess::AclEntry> parsePosixAcl(const QByteArray &value)
{
    // A version word (2), then entries of tag, permissions (16 bits each) and id (32
    // bits), all little-endian.
    constexpr int kHeader = 4;
    constexpr int kEntry = 8;
    std::vector<NodeAccess::AclEntry> entries;
    // Three entries make 4 + 3 * 8 = 28 bytes. A length that cuts an entry short, or another
    // version, gives an empty list, which then counts as no list at all. The size is tested first,
    // so that the version is not read past the end.
    if (value.size() < kHeader || (value.size() - kHeader) % kEntry != 0 ||
        qFromLittleEndian<quint32>(value.constData()) != 2)
        return entries;
    for (qsizetype at = kHeader; at < value.size(); at += kEntry) {
        const char *entry = value.constData() + at;
        entries.push_back({qFromLittleEndian<quint16>(entry), qFromLittleEndian<quint16>(entry + 2),
                           qFromLittleEndian<quint32>(entry + 4)});
    }
    return entries;
}

NodeAccess readNodeAccess(const QString &path)
{
    NodeAccess node;
#ifdef Q_OS_LINUX
    const QByteArray name = QFile::encodeName(path);
    struct stat status = {};
    if (::stat(name.constData(), &status) != 0)
        return node;
    node.known = true;
    node.ownerId = status.st_uid;
    node.groupId = status.st_gid;
    node.mode = status.st_mode & 0777;
    node.characterDevice = S_ISCHR(status.st_mode);
    char buffer[1024];
    const ssize_t size =
        ::getxattr(name.constData(), "system.posix_acl_access", buffer, sizeof buffer);
    // A file without an access list gives a negative size; acl then stays empty and the mode alone
    // decides.
    if (size > 0)
        node.acl = parsePosixAcl(QByteArray(buffer, int(size)));
#else
    const QFileInfo info(path);
    if (!info.exists())
        return node;
    node.known = true;
    node.ownerId = info.ownerId();
    node.groupId = info.groupId();
    const QFileDevice::Permissions p = info.permissions();
    node.mode = (p & QFileDevice::ReadOwner ? 0400 : 0) | (p & QFileDevice::WriteOwner ? 0200 : 0) |
                (p & QFileDevice::ReadGroup ? 040 : 0) | (p & QFileDevice::WriteGroup ? 020 : 0) |
                (p & QFileDevice::ReadOther ? 04 : 0) | (p & QFileDevice::WriteOther ? 02 : 0);
#endif
    return node;
}

bool mayReadWrite(const NodeAccess &node, uint uid, const QList<uint> &groups)
{
    using Entry = NodeAccess::AclEntry;
    // The owner's bits settle it even when they refuse: with mode 0060 the owner is turned away
    // although the group may read and write. Root has no exemption here and is judged like any
    // other user.
    if (uid == node.ownerId)
        return readWrite(node.mode >> 6);
    // With an access list the mode's group bits are its mask, which limits the named
    // entries and the owning group alike.
    uint mask = 07;
    for (const Entry &entry : node.acl) {
        if (entry.tag == Entry::Mask)
            mask = entry.perm;
    }
    for (const Entry &entry : node.acl) {
        // A named user's entry is final, whatever the groups would grant. Permissions 6 under a
        // mask of 4 leave 6 & 4 = 4, read only, so the answer is no.
        if (entry.tag == Entry::User && entry.id == uid)
            return readWrite(entry.perm & mask);
    }
    // A user in any matching group is judged by the groups alone, never by others.
    bool inAGroup = false;
    if (groups.contains(node.groupId)) {
        inAGroup = true;
        // Without an access list these bits are the owning group's own. With one they hold the
        // mask, so the GroupObj entry takes their place.
        uint groupPerm = (node.mode >> 3) & 07;
        for (const Entry &entry : node.acl) {
            if (entry.tag == Entry::GroupObj)
                groupPerm = entry.perm & mask;
        }
        // A refusal by this group does not end the search, since one of the named groups below may
        // still grant both.
        if (readWrite(groupPerm))
            return true;
    }
    for (const Entry &entry : node.acl) {
        if (entry.tag == Entry::Group && groups.contains(entry.id)) {
            inAGroup = true;
            if (readWrite(entry.perm & mask))
                return true;
        }
    }
    // With mode 0606 a member of the owning group is refused here, while a user in no matching
    // group gets in.
    return !inAGroup && readWrite(node.mode & 07);
}

bool groupMayReadWrite(const NodeAccess &node)
{
    using Entry = NodeAccess::AclEntry;
    // Group 0 does not count, so a file of root:root with mode 0660 gives false unless a named
    // group is granted access.
    if (node.groupId != 0 && readWrite(node.mode >> 3))
        return true;
    uint mask = 07;
    for (const Entry &entry : node.acl) {
        if (entry.tag == Entry::Mask)
            mask = entry.perm;
    }
    for (const Entry &entry : node.acl) {
        if (entry.tag == Entry::Group && entry.id != 0 && readWrite(entry.perm & mask))
            return true;
    }
    return false;
}

QString describeNode(const NodeAccess &node, const QString &owner, const QString &group)
{
    QString mode = node.characterDevice ? QStringLiteral("c") : QStringLiteral("-");
    // Shifts 6, 3 and 0 take the owner, the group and the others in turn: 0660 on a character
    // device gives "crw-rw----".
    for (int shift = 6; shift >= 0; shift -= 3) {
        const uint bits = (node.mode >> shift) & 07;
        mode += QLatin1Char(bits & 4 ? 'r' : '-');
        mode += QLatin1Char(bits & 2 ? 'w' : '-');
        mode += QLatin1Char(bits & 1 ? 'x' : '-');
    }
    if (!node.acl.empty())
        mode += QLatin1Char('+');
    return QStringLiteral("%1 %2 %3")
        .arg(mode, owner.isEmpty() ? QString::number(node.ownerId) : owner,
             group.isEmpty() ? QString::number(node.groupId) : group);
}

QStringList udevRuleCommands(const QString &usbId, const QString &deviceName)
{
    const QStringList ids = usbId.split(QLatin1Char(':'));
    // Only an id of exactly two parts can name vendor and product. An empty usbId splits into one
    // part and so falls back to the kernel name.
    const QString match = ids.size() == 2
                              ? QStringLiteral("ATTRS{idVendor}==\"%1\", ATTRS{idProduct}==\"%2\"")
                                    .arg(ids[0], ids[1])
                              : QStringLiteral("KERNEL==\"%1\"").arg(deviceName);
    // The single quotes keep the rule's double quotes from the shell. The file is written by tee
    // under sudo, because a plain redirection would be opened with the user's own rights.
    return {QStringLiteral("echo 'SUBSYSTEM==\"tty\", %1, GROUP=\"dialout\", MODE=\"0660\"' | "
                           "sudo tee /etc/udev/rules.d/70-serial-lead.rules")
                .arg(match),
            QStringLiteral("sudo udevadm control --reload-rules")};
}

} // namespace torvane
