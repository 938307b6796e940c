/*
 * Gives the process a private XDG_RUNTIME_DIR on Unix when it has none, and does nothing on other
 * systems. A check that fails returns silently with the variable as it was.
 */
#include "cli/RuntimeFolder.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace torvane::cli {

void chooseRuntimeFolderQuietly()
{
#ifdef Q_OS_UNIX
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const uid_t uid = ::geteuid();
    const struct passwd *user = ::getpwuid(uid);
    const QByteArray name = user != nullptr ? QByteArray(user->pw_name) : QByteArray::number(uid);
    const QByteArray folder = QFile::encodeName(QDir::tempPath()) + "/runtime-" + name;
    ::mkdir(folder.constData(), 0700);
    struct stat st;
    // lstat does not follow a symbolic link, so a link of this name is turned down even if it
    // leads to a folder.
    if (::lstat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid)
        return;
    if ((st.st_mode & 0777) != 0700 && ::chmod(folder.constData(), 0700) != 0)
        return;
    qputenv("XDG_RUNTIME_DIR", folder);
#endif
}

} // namespace torvane::cli
