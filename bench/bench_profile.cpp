// Profile load and save on the real window's fields: the time per load and per save of
// a realistic profile (the default profile beside the program, with a comment and a
// section of the user's own), each beside the bare file access it contains (reading
// the file; writing its bytes in one safe replace), and the number of file writes one
// save makes, counted by the system calls that reach the profiles folder (strace).
//
//   bench_profile [runs]             (default 200 loads and 200 saves)
//   bench_profile --save-once FILE   one save and nothing else (what strace watches)

#include "BenchTable.h"
#include "profile/ProfileFile.h"
#include "ui/Application.h"
#include "ui/MainForm.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cstdio>

using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The step runs once per round, with the clock read just before and after it. With runs below 1
// nothing is timed and the median comes back as 0.
template <typename Step> double medianMs(int runs, Step step)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        step();
        times.push_back(msSince(start));
    }
    return bench::median(times);
}

// The path is taken from the application's own folder, so a QCoreApplication must exist first. If
// the default profile cannot be opened, the result is just the added comment and section.
QByteArray realisticProfile()
{
    QFile file(QCoreApplication::applicationDirPath() +
               QStringLiteral("/Profiles/DefaultProfile.el"));
    QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    return "; 26 inch commuter, set up in the workshop\r\n" + bytes +
           "[Workshop]\r\nCustomer=4711\r\nChecked=yes\r\n";
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Counts, in an strace log, the write calls on files in folder and the renames onto it.
struct WriteCount
{
    int writes = 0;
    int renames = 0;
};

// Walks the log in call order, because a write line names only a descriptor: an open ties that
// number to a path, a close drops it, and a write in between is looked up. Writes are counted per
// call, whatever their size.
WriteCount countWrites(const QString &log, const QString &folder)
{
    WriteCount count;
    QMap<QString, bool> fdInFolder; // by pid and fd
    // The first quoted string is the path and the number after the equals sign the new descriptor.
    // A failed open returns -1, which the digits do not match, so it leaves no entry.
    static const QRegularExpression openRe(
        QStringLiteral(R"re(^(\d+)\s+open(?:at)?\(.*?"([^"]+)".*\)\s+=\s+(\d+))re"));
    static const QRegularExpression writeRe(
        QStringLiteral(R"re(^(\d+)\s+(?:write|pwrite64|writev)\((\d+),)re"));
    static const QRegularExpression closeRe(QStringLiteral(R"re(^(\d+)\s+close\((\d+)\))re"));
    static const QRegularExpression renameRe(
        QStringLiteral(R"re(^(\d+)\s+rename(?:at2?)?\(.*"([^"]+)".*"([^"]+)".*\)\s+=\s+0)re"));
    const QStringList lines = log.split(u'\n');
    for (const QString &line : lines) {
        if (auto m = openRe.match(line); m.hasMatch()) {
            // A line such as 812 openat(AT_FDCWD, "<folder>/Counted.el", ...) = 7 sets "812:7" to
            // true. A path elsewhere stores false, which also replaces an older entry when the
            // number is used again.
            fdInFolder[m.captured(1) + u':' + m.captured(3)] = m.captured(2).startsWith(folder);
        } else if (auto m = writeRe.match(line); m.hasMatch()) {
            // A descriptor with no entry, such as standard output inherited at start, yields false
            // and is not counted.
            if (fdInFolder.value(m.captured(1) + u':' + m.captured(2)))
                ++count.writes;
        } else if (auto m = closeRe.match(line); m.hasMatch()) {
            fdInFolder.remove(m.captured(1) + u':' + m.captured(2));
        } else if (auto m = renameRe.match(line); m.hasMatch()) {
            // The third capture is the destination, so a rename counts by where the file ends up,
            // not where it came from.
            if (m.captured(3).startsWith(folder))
                ++count.renames;
        }
    }
    return count;
}

void countFileWrites(const QString &folder)
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty()) {
        bench::printRow(QStringLiteral("file writes per save"), 0, 0, "",
                        QStringLiteral("not measured: strace not found"));
        return;
    }
    // The target is filled before the trace starts: the traced run loads it first, and this write
    // stays out of the count.
    const QString target = folder + QStringLiteral("/Counted.el");
    const QString log = folder + QStringLiteral("/strace.log");
    writeFile(target, realisticProfile());
    QProcess process;
    // The program runs itself under strace. With -f, threads and child processes are followed and
    // each log line begins with a pid, which the patterns in countWrites rely on.
    process.start(strace,
                  {QStringLiteral("-f"), QStringLiteral("-o"), log, QStringLiteral("-e"),
                   QStringLiteral("trace=open,openat,write,pwrite64,writev,close,rename,"
                                  "renameat,renameat2"),
                   QCoreApplication::applicationFilePath(), QStringLiteral("--save-once"), target});
    // strace passes on the exit code of the program it runs, so a window that was never exposed
    // (code 1) ends up here too.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        bench::printRow(QStringLiteral("file writes per save"), 0, 0, "",
                        QStringLiteral("not measured: the traced save failed"));
        return;
    }
    QFile file(log);
    file.open(QIODevice::ReadOnly);
    const WriteCount count = countWrites(QString::fromUtf8(file.readAll()), folder);
    // With a baseline of 1 the ratio column repeats the count: 3 writes print as 3.000.
    bench::printRow(QStringLiteral("file writes per save"), count.writes, 1, "",
                    QStringLiteral("write calls on files in the folder; %1 rename onto the "
                                   "profile (a whole-file replace)")
                        .arg(count.renames));
}

} // namespace

int main(int argc, char *argv[])
{
    // The platform plugin is chosen while QApplication is constructed, so this comes first. The
    // traced child inherits the setting.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt is shown only the program name, leaving the other arguments to the code below.
    // QApplication keeps a reference to this variable, so it must outlive app.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    torvane::setUpApplication(app);
    TMainForm form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;

    if (argc == 3 && QByteArray(argv[1]) == "--save-once") {
        torvane::LoadProfile(QString::fromLocal8Bit(argv[2]), form);
        torvane::SaveProfile(QString::fromLocal8Bit(argv[2]), form);
        return 0;
    }
    // Text that is not a number gives 0 and is raised to 1, so at least one run is timed.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 200;

    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("Realistic.el"));
    const QString saved = folder.filePath(QStringLiteral("Saved.el"));
    const QByteArray profile = realisticProfile();
    if (!folder.isValid() || !writeFile(source, profile) || !writeFile(saved, profile))
        return 1;

    const double load = medianMs(runs, [&] { torvane::LoadProfile(source, form); });
    const double read = medianMs(runs, [&] {
        QFile file(source);
        file.open(QIODevice::ReadOnly);
        file.readAll();
    });
    const double save = medianMs(runs, [&] { torvane::SaveProfile(saved, form); });
    // Read after the timed saves, so the baseline writes exactly the bytes SaveProfile produced,
    // to the same path.
    const QByteArray savedBytes = [&] {
        QFile file(saved);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    const double write = medianMs(runs, [&] { torvane::writeProfileFile(saved, savedBytes); });

    // Times are in milliseconds and the rows in microseconds: 0.25 ms prints as 250.0 us.
    bench::printRow(QStringLiteral("profile load"), load * 1000, read * 1000, "us",
                    QStringLiteral("median of %1; baseline: reading the file").arg(runs));
    bench::printRow(
        QStringLiteral("profile save"), save * 1000, write * 1000, "us",
        QStringLiteral("median of %1; baseline: replacing the file with its bytes").arg(runs));
    countFileWrites(folder.path());
    return 0;
}
