/*
 * Rewrites absolute drive and network paths into the prefixed form Windows takes at any length,
 * working on the text alone without touching the disk. The prefix test must come before the
 * network test, since "\\?\" also starts with two backslashes.
 */
#include "profile/LongPath.h"

#include <QStringList>

namespace torvane {

namespace {

// root + the folders and file under it, "." and ".." resolved.
QString joined(const QString &root, const QStringList &parts)
{
    QStringList kept;
    for (const QString &part : parts) {
        if (part.isEmpty() || part == u".")
            continue;
        // With nothing left to remove, ".." is dropped: "C:\a\..\..\b" ends as "\\?\C:\b".
        if (part == u"..") {
            if (!kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept << part;
    }
    return root + kept.join(u'\\');
}

} // namespace

QString windowsLongPath(const QString &path)
{
    QString native = path;
    native.replace(u'/', u'\\');
    if (native.startsWith(u"\\\\?\\") || native.startsWith(u"\\\\.\\"))
        return path;

    const bool drive = native.size() >= 3 && native.at(0).isLetter() && native.at(1) == u':' &&
                       native.at(2) == u'\\';
    // The root keeps its closing backslash, as joined() puts none between root and first part.
    if (drive)
        return joined(QStringLiteral("\\\\?\\") + native.left(3), native.mid(3).split(u'\\'));

    if (native.startsWith(u"\\\\")) {
        const QStringList parts = native.mid(2).split(u'\\');
        // A server and a share, or it names no file.
        if (parts.size() < 2 || parts.at(0).isEmpty() || parts.at(1).isEmpty())
            return path;
        return joined(QStringLiteral("\\\\?\\UNC\\%1\\%2\\").arg(parts.at(0), parts.at(1)),
                      parts.mid(2));
    }
    return path;
}

} // namespace torvane
