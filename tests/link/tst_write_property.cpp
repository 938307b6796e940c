#include "link/FrameCodec.h"
#include "profile/Backup.h"
#include "profile/ProfileFile.h"
#include "profile/ProfileReading.h"
#include "profile/RestorePlan.h"
#include "settings/BlockCodec.h"
#include "settings/BlockTable.h"
#include "settings/ControllerLimits.h"
#include "settings/FieldStore.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>

using namespace torvane;

namespace {

// Fixed, so that a failing case comes back on every run; the message names it.
constexpr quint32 kSeed = 0x26051200;
constexpr int kCases = 1000;
const QDateTime kMoment(QDate(2026, 12, 18), QTime(6, 30, 0));
constexpr char kLetters[] = {'R', 'S', 'T'};

// A controller as the link meets it: its answer to the handshake (identity, voltage code,
// maximum current) and the device values of its three blocks, every byte drawn, so that
// values outside the lists and beyond the limits occur as often as any.
struct Controller
{
    codec::ReplyBuffer info{};
    QByteArray blocks[3];
};

Controller randomController(QRandomGenerator &random)
{
    Controller c;
    // Few identities, so that a profile is often made for the very controller it goes to.
    static const char *const models[] = {"M250", "M350"};
    const char *model = models[random.bounded(2)];
    const char manuf[] = "TRVN";
    for (int i = 0; i < 4; ++i) {
        c.info[size_t(2 + i)] = quint8(manuf[i]);
        c.info[size_t(6 + i)] = quint8(model[i]);
    }
    for (int i = 10; i < 16; ++i)
        c.info[size_t(i)] = quint8('0' + random.bounded(2));
    c.info[16] = quint8(random.bounded(7)); // 24V ... 24-60V, and an unknown code
    c.info[17] = quint8(random.bounded(1, 256));
    for (int b = 0; b < 3; ++b) {
        for (int i = 0; i < deviceValueCount(kLetters[b]); ++i)
            c.blocks[b].append(char(random.bounded(256)));
    }
    return c;
}

// The window or the tool after the handshake with c, nothing read yet.
FieldStore connectedTo(const Controller &c)
{
    FieldStore fields;
    fields.fillRunTimeLists();
    codec::DecodeInfoReply(c.info, fields);
    return fields;
}

// The three blocks read from c, as a Read Flash (or the backup before a write) reads them.
FieldStore readFrom(const Controller &c)
{
    FieldStore fields = connectedTo(c);
    for (int b = 0; b < 3; ++b) {
        codec::ReplyBuffer reply{};
        std::copy(c.blocks[b].begin(), c.blocks[b].end(), reply.begin() + 2);
        codec::DecodeReadReply(kLetters[b], reply, fields);
    }
    return fields;
}

QByteArray profileText(const FieldAccess &fields)
{
    QByteArray text;
    SaveProfile(QString(), fields, [&text](const QString &, const QByteArray &b) { text = b; });
    return text;
}

// The frames a write sends: each block the write gate lets through; empty for one it
// refuses.
QList<QByteArray> framesSent(const FieldAccess &fields)
{
    QList<QByteArray> frames;
    for (char letter : kLetters) {
        const QByteArray frame = codec::WriteRequest(letter, fields);
        frames.append(writeRefusal(letter, frame, fields).isEmpty() ? frame : QByteArray());
    }
    return frames;
}

// torvane-cli write --clamp --force: connect, apply the profile, bring it within the
// limits, release values held from another controller, write.
QList<QByteArray> cliFrames(const Controller &c, const ProfileReading &profile)
{
    FieldStore fields = connectedTo(c);
    applyReading(profile, fields);
    const ControllerLimits limits = controllerLimits(fields).value_or(ControllerLimits{});
    const std::vector<LimitBreach> breaches = fieldBreaches(fields, limits);
    if (!std::all_of(breaches.begin(), breaches.end(),
                     [](const LimitBreach &b) { return b.within.has_value(); }))
        return {QByteArray(), QByteArray(), QByteArray()}; // refused, nothing sent
    bringWithinLimits(fields, limits);
    if (!profile.held.empty() &&
        !(profile.madeFor && isRecordedController(*profile.madeFor, fields)))
        releaseHeldValues(fields, profile.values);
    return framesSent(fields);
}

// The window: Connect, then File > Load (which brings the pages within the controller's
// limits), then Write Flash.
QList<QByteArray> windowFramesLoadedConnected(const Controller &c, const ProfileReading &profile)
{
    FieldStore fields = connectedTo(c);
    applyReading(profile, fields);
    if (const std::optional<ControllerLimits> limits = controllerLimits(fields))
        bringWithinLimits(fields, *limits);
    return framesSent(fields);
}

QByteArray deviceValues(const QByteArray &frame)
{
    return frame.mid(3, frame.size() - 4);
}

QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}

QString describe(int n, const Controller &c)
{
    return QStringLiteral("seed %1, case %2: controller info %3, blocks R [%4] S [%5] T [%6]")
        .arg(kSeed)
        .arg(n)
        .arg(hex(QByteArray(reinterpret_cast<const char *>(c.info.data()), 18)), hex(c.blocks[0]),
             hex(c.blocks[1]), hex(c.blocks[2]));
}

} // namespace

class TestWriteProperty : public QObject
{
    Q_OBJECT

private slots:
    // Random profiles (saved from reads of the controller, so with held values of its own)
    // written to random controllers: both front ends put the same frames on the line.
    void windowAndToolSendTheSameFrames()
    {
        QRandomGenerator random(kSeed);
        int wholeWrites = 0;
        for (int n = 0; n < kCases; ++n) {
            const Controller target = randomController(random);
            // A profile saved from an earlier read of this controller: its held values
            // are this controller's own.
            Controller source = randomController(random);
            source.info = target.info;
            const ProfileReading profile = readProfile(profileText(readFrom(source)));
            QVERIFY(profile.isProfile);
            const QList<QByteArray> tool = cliFrames(target, profile);
            const QList<QByteArray> window = windowFramesLoadedConnected(target, profile);
            for (int b = 0; b < 3; ++b) {
                if (tool[b] != window[b])
                    QFAIL(qPrintable(QStringLiteral("%1; profile from %2; block %3: tool [%4], "
                                                    "window [%5]")
                                         .arg(describe(n, target), describe(n, source))
                                         .arg(kLetters[b])
                                         .arg(hex(tool[b]), hex(window[b]))));
            }
            wholeWrites += tool.contains(QByteArray()) ? 0 : 1;
        }
        // Most cases send all three blocks, so that the frames compared are frames.
        QVERIFY2(wholeWrites > kCases / 2, qPrintable(QString::number(wholeWrites)));
    }

    // The backup made before a write, kept as a file and loaded again, gives exactly the
    // bytes the controller held; and a restore from it sends those bytes, past the gate.
    void backupAndRestoreGiveTheControllersBytes()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QRandomGenerator random(kSeed ^ 0x5u);
        for (int n = 0; n < kCases; ++n) {
            const Controller c = randomController(random);
            // Every tenth backup is written as a write keeps it, synced; the others take
            // the same text without waiting for the disk.
            const FieldStore read = readFrom(c);
            QByteArray text = backupIdentityLine(read, kMoment) + profileText(read);
            if (n % 10 == 0) {
                const QString path = saveBackup(folder.path(), read, kMoment);
                QFile file(path);
                QVERIFY(file.open(QIODevice::ReadOnly));
                text = file.readAll();
                file.close();
                QVERIFY(QFile::remove(path));
            }
            const ProfileReading backup = readProfile(text);
            QVERIFY(backup.isProfile);

            FieldStore loaded = connectedTo(c);
            applyReading(backup, loaded);
            // After a write of something else: the restore plans from the connected
            // controller's identity alone.
            FieldStore written = connectedTo(c);
            const RestorePlan plan = planRestore(backup, written);
            QVERIFY(plan.released.isEmpty());
            const QList<QByteArray> restored = framesSent(plan.values);
            for (int b = 0; b < 3; ++b) {
                const char letter = kLetters[b];
                const QByteArray stored = encodeBlock(letter, loaded);
                if (stored != c.blocks[b])
                    QFAIL(qPrintable(QStringLiteral("%1; block %2: backup loads as [%3]")
                                         .arg(describe(n, c))
                                         .arg(letter)
                                         .arg(hex(stored))));
                if (deviceValues(restored[b]) != c.blocks[b])
                    QFAIL(qPrintable(QStringLiteral("%1; block %2: restore sends [%3]")
                                         .arg(describe(n, c))
                                         .arg(letter)
                                         .arg(hex(restored[b]))));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestWriteProperty)
#include "tst_write_property.moc"
