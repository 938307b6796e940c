#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

namespace torvane {

// Who may read and write a port's device file: its owner, group and mode, and the
// access list the system keeps beside them (the POSIX ACL in the extended attribute
// system.posix_acl_access). Pure logic over plain values, and one reader of a real file.
struct NodeAccess
{
    struct AclEntry
    {
        enum Tag : quint16
        {
            UserObj = 0x01,
            User = 0x02,
            GroupObj = 0x04,
            Group = 0x08,
            Mask = 0x10,
            Other = 0x20,
        };
        quint16 tag = 0;
        quint16 perm = 0; // 4 read, 2 write, 1 execute
        quint32 id = 0;   // the user or group of User and Group entries
    };

    bool known = false; // false: the file could not be looked at
    uint ownerId = 0;
    uint groupId = 0;
    uint mode = 0; // the permission bits, 0777 at most
    bool characterDevice = false;
    std::vector<AclEntry> acl; // empty: none beyond the mode
};

// The entries of a system.posix_acl_access value; empty when it is none.
std::vector<NodeAccess::AclEntry> parsePosixAcl(const QByteArray &value);

// What the device file at path says of its access; known is false when it cannot be read.
NodeAccess readNodeAccess(const QString &path);

// Whether the user uid, running with the group ids groups, may read and write the file,
// as the system decides it (owner, then named users, then the groups, then others).
bool mayReadWrite(const NodeAccess &node, uint uid, const QList<uint> &groups);

// Whether some group other than root is given read and write: joining it would help.
bool groupMayReadWrite(const NodeAccess &node);

// "crw------- root root" as ls shows it ("+" after the mode when an access list is there).
QString describeNode(const NodeAccess &node, const QString &owner, const QString &group);

// The commands that give the lead's ports to the group "dialout" whenever it is plugged
// in: a udev rule for the adapter's vendor:product ("1a86:7523"), or for the device's
// kernel name ("ttyUSB0") when the adapter is not known.
QStringList udevRuleCommands(const QString &usbId, const QString &deviceName);

} // namespace torvane
