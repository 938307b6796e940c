/*
 * Brings about real file faults through Linux system calls. Each constructor sets up its fault and
 * notes whether that worked, and the destructor takes it back, so a test should ask for the state
 * before it relies on the fault.
 */
#include "support/FileFaults.h"

#include <QFile>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <unistd.h>

namespace torvane::test {

FileSizeLimit::FileSizeLimit(rlim_t maxBytes)
{
    if (getrlimit(RLIMIT_FSIZE, &m_saved) != 0)
        return;
    rlimit lowered = m_saved;
    lowered.rlim_cur = maxBytes;
    // Ignored before the limit drops, because the signal's default action would end the process
    // instead of letting the write fail.
    m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    m_active = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    if (m_active)
        setrlimit(RLIMIT_FSIZE, &m_saved);
    std::signal(SIGXFSZ, m_savedHandler);
}

SmallFileSystem::SmallFileSystem()
{
    if (!m_dir.isValid())
        return;
    const QByteArray target = QFile::encodeName(m_dir.path());
    m_mounted = ::mount("tmpfs", target.constData(), "tmpfs", 0, "size=64k,mode=0755") == 0;
}

bool SmallFileSystem::makeReadOnly()
{
    const QByteArray target = QFile::encodeName(m_dir.path());
    return m_mounted &&
           ::mount(nullptr, target.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

SmallFileSystem::~SmallFileSystem()
{
    // Detaching works even while a file in it is still open, and it comes before m_dir removes the
    // folder.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

bool SmallFileSystem::fill(const QString &name)
{
    const QByteArray path = QFile::encodeName(filePath(name));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'x');
    bool full = false;
    // At most 1024 blocks of 4096 bytes, 4 MiB against the 64 KiB on offer, so the loop ends in
    // any case. A short write goes on; only ENOSPC counts as full.
    for (int i = 0; i < 1024 && !full; ++i) {
        const ssize_t n = ::write(fd, block.constData(), size_t(block.size()));
        full = n < 0 && errno == ENOSPC;
    }
    ::close(fd);
    return full;
}

AsOtherUser::AsOtherUser()
{
    m_needed = geteuid() == 0;
    if (!m_needed)
        return;
    constexpr uid_t nobody = 65534;
    // setfsuid() answers with the previous id; reading it back tells whether it took.
    setfsgid(nobody);
    setfsuid(nobody);
    m_switched = int(setfsuid(nobody)) == int(nobody);
}

AsOtherUser::~AsOtherUser()
{
    if (!m_needed)
        return;
    setfsuid(0);
    setfsgid(0);
}

PipeWatch::PipeWatch(const QString &pipePath) : m_path(QFile::encodeName(pipePath))
{
    // Started in the body because m_stop and m_seen are declared after m_thread and must be
    // initialised before the thread reads them.
    m_thread = std::thread([this] {
        while (!m_stop) {
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                m_seen = true;
                ::close(fd);
            }
            ::usleep(2000);
        }
    });
}

PipeWatch::~PipeWatch()
{
    readerSeen();
}

bool PipeWatch::readerSeen()
{
    m_stop = true;
    // The destructor calls this again after a test has; by then the thread is joined and only the
    // answer is returned.
    if (m_thread.joinable())
        m_thread.join();
    return m_seen;
}

} // namespace torvane::test
