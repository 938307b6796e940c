#pragma once

#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <sys/resource.h>
#include <thread>

namespace torvane::test {

// Real file-system faults for tests of file writing and reading, each undone when its
// object goes: a limit on the size of files this process writes, a tiny file system
// of its own, a reader of another user, a watch on a named pipe. Linux only.

// Writes past maxBytes into any regular file fail with EFBIG (SIGXFSZ is ignored
// meanwhile), as a full disk would fail them. Only the soft limit is lowered, so it can
// be raised again.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t maxBytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool isActive() const { return m_active; }

private:
    rlimit m_saved{};
    void (*m_savedHandler)(int) = nullptr;
    bool m_active = false;
};

// A 64 KiB tmpfs mounted on a fresh temporary folder, unmounted again at the end.
// Mounting needs the administrator; isMounted() says whether it worked.
class SmallFileSystem
{
public:
    SmallFileSystem();
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool isMounted() const { return m_mounted; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // Writes a file named name until the file system is full; false if it never was.
    bool fill(const QString &name);

    // Mounts it again read-only, as a system folder on a read-only medium is: no one,
    // not even the administrator, may write there any more.
    bool makeReadOnly();

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

// File access of this thread is checked as for the user "nobody": the administrator's
// right to read and write anything is gone until the object goes. For any other user
// the object does nothing, since that user's own rights are checked already.
class AsOtherUser
{
public:
    AsOtherUser();
    ~AsOtherUser();
    AsOtherUser(const AsOtherUser &) = delete;
    AsOtherUser &operator=(const AsOtherUser &) = delete;

    // False when the switch did not take (a system that forbids it).
    bool isActive() const { return m_switched || !m_needed; }

private:
    bool m_needed = false;
    bool m_switched = false;
};

// Watches a named pipe while the code under test runs: a thread keeps trying, without
// waiting, to open the pipe for writing. That succeeds only while someone holds it open
// for reading, such as code blocked in open(); the writer then closes at once, which
// lets a blocked reader go on with an empty read. readerSeen() says whether it happened.
class PipeWatch
{
public:
    explicit PipeWatch(const QString &pipePath);
    ~PipeWatch();
    PipeWatch(const PipeWatch &) = delete;
    PipeWatch &operator=(const PipeWatch &) = delete;

    // Stops the watch and tells whether a reader held the pipe open at any moment.
    bool readerSeen();

private:
    QByteArray m_path;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_seen{false};
};

} // namespace torvane::test
