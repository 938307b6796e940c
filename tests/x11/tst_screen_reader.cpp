// The window read the way a screen reader reads it on Linux: the program runs on a real X
// server with the accessibility bridge on, and this test walks its tree over AT-SPI, on a
// session bus of its own, as Orca would.

#include "settings/ProgramName.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <utility>

namespace {

// Starts the configuration program as a separate process and checks the names and descriptions it
// exposes over D-Bus. The test starts a private session bus, asks it for the accessibility bus,
// and launches the program with its environment pointing at the first. It then finds the program
// among the registry root's children, walks down from there and collects one text line per object.
// The helpers turn a failed call into an empty result, so the polling loops simply try again until
// their time runs out.
const QString kRegistry = QStringLiteral("org.a11y.atspi.Registry");
const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");

// An object of the accessibility tree: its owner on the bus and its path.
struct Node
{
    QString service;
    QDBusObjectPath path;
};

QString launcherPath()
{
    // The first path that exists wins; an empty result makes the test skip.
    for (const char *path :
         {"/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher"}) {
        if (QFile::exists(QString::fromLatin1(path)))
            return QString::fromLatin1(path);
    }
    return {};
}

// Blocks for up to five seconds. A failure or timeout comes back as a message of another type than
// ReplyMessage, so callers check the type before they read arguments.
QDBusMessage call(QDBusConnection &bus, const Node &node, const QString &interface,
                  const QString &method, const QVariantList &arguments = {})
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(node.service, node.path.path(), interface, method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, 5000);
}

QString accessibleProperty(QDBusConnection &bus, const Node &node, const QString &name)
{
    const QDBusMessage reply = call(bus, node, QStringLiteral("org.freedesktop.DBus.Properties"),
                                    QStringLiteral("Get"), {kAccessible, name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // Properties.Get wraps its result in a variant, hence the two steps: first the QDBusVariant,
    // then the value inside it. A failed call and an empty property both give an empty string.
    return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toString();
}

QList<Node> childrenOf(QDBusConnection &bus, const Node &node)
{
    QList<Node> result;
    const QDBusMessage reply = call(bus, node, kAccessible, QStringLiteral("GetChildren"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return result;
    // The reply is an array of (service, path) structures, which Qt leaves as a raw QDBusArgument.
    // It has to be read in order, with each begin matched by its end.
    const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        Node child;
        list.beginStructure();
        list >> child.service >> child.path;
        list.endStructure();
        result << child;
    }
    list.endArray();
    return result;
}

} // namespace

class tst_ScreenReader : public QObject
{
    Q_OBJECT
private slots:
    void windowReadsOverAtSpi();
};

void tst_ScreenReader::windowReadsOverAtSpi()
{
    const QString launcher = launcherPath();
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty() ||
        launcher.isEmpty())
        QSKIP("no AT-SPI bridge on this machine: dbus-daemon or at-spi-bus-launcher "
              "(at-spi2-core) is missing");

    // A session bus of the test's own; the accessibility bus is launched on it on demand.
    QProcess sessionBus;
    // With --nofork the daemon stays this process's child, so terminate() reaches it;
    // --print-address=1 writes its address to standard output, where it is read below.
    sessionBus.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"),
                      QStringLiteral("--print-address=1")});
    QVERIFY(sessionBus.waitForStarted());
    // Waits for a whole line, so the address cannot be read half written.
    QVERIFY(QTest::qWaitFor([&] { return sessionBus.canReadLine(); }, 20000));
    const QString address = QString::fromUtf8(sessionBus.readLine()).trimmed();
    // QVERIFY and QSKIP return from the function, so cleanup hangs on scope guards. They run in
    // reverse order: the program, started later, is stopped before its bus.
    const auto stopBus = qScopeGuard([&] {
        sessionBus.terminate();
        sessionBus.waitForFinished(5000);
    });
    QDBusConnection session = QDBusConnection::connectToBus(address, QStringLiteral("session"));
    QVERIFY(session.isConnected());
    const QDBusMessage busReply =
        session.call(QDBusMessage::createMethodCall(
                         QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                         QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
                     QDBus::Block, 20000);
    if (busReply.type() != QDBusMessage::ReplyMessage)
        QSKIP(qPrintable(QStringLiteral("no AT-SPI bridge on this machine: the accessibility bus "
                                        "could not be launched (%1)")
                             .arg(busReply.errorMessage())));
    QDBusConnection a11y = QDBusConnection::connectToBus(busReply.arguments().first().toString(),
                                                         QStringLiteral("a11y"));
    QVERIFY(a11y.isConnected());

    QTemporaryDir home;
    QVERIFY(home.isValid());
    // Starts from the inherited environment, so that the program still finds the X display.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    // Turns Qt's accessibility bridge on although no screen reader has announced itself on this
    // bus.
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    // Settings and data go to the temporary folder, so the user's own files neither affect the
    // result nor get changed.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TORVANE_CONFIG), {});
    QVERIFY(program.waitForStarted());
    const auto stopProgram = qScopeGuard([&] {
        program.terminate();
        if (!program.waitForFinished(10000))
            program.kill();
        program.waitForFinished(5000);
    });

    // The program registers with the registry once its window is up.
    const Node root{kRegistry, QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"))};
    const QString title = QString::fromLatin1(torvane::kApplicationTitle);
    Node app;
    // Other applications may be registered too, so the program is recognised by its title. The
    // registry is asked afresh on each try.
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     for (const Node &candidate : childrenOf(a11y, root)) {
                         if (accessibleProperty(a11y, candidate, QStringLiteral("Name")) == title) {
                             app = candidate;
                             return true;
                         }
                     }
                     return false;
                 },
                 30000),
             "the program never joined the accessibility registry");

    // Everything the reader can say, as "name | description".
    QSet<QString> said;
    QVERIFY(QTest::qWaitFor(
        [&] {
            // Each try walks the tree anew, so the set holds only what the latest walk found.
            said.clear();
            QList<Node> todo = childrenOf(a11y, app);
            // Breadth first: nodes are taken from the front and their children added at the back.
            // Visited nodes are not remembered, so the limit of 2000 is what ends a walk through a
            // tree that loops or keeps growing.
            for (int seen = 0; !todo.isEmpty() && seen < 2000; ++seen) {
                const Node node = todo.takeFirst();
                said << accessibleProperty(a11y, node, QStringLiteral("Name")) +
                            QStringLiteral(" | ") +
                            accessibleProperty(a11y, node, QStringLiteral("Description"));
                todo << childrenOf(a11y, node);
            }
            // Tested only after the walk, so the set also holds the objects that come after this
            // label.
            return said.contains(QStringLiteral("Model: not read | Model: not read"));
        },
        30000));
    // The start values come from the default profile, where there is one.
    const auto says = [&](const QString &start, const QString &end) {
        // Both ends must match on the same line, which leaves the value between them free:
        // "Current Limit | Current Limit, amperes, 20, from 1 to 255" passes, as it would with any
        // other number.
        for (const QString &line : std::as_const(said)) {
            if (line.startsWith(start) && line.endsWith(end))
                return true;
        }
        return false;
    };
    const QString everything = QStringList(said.values()).join(QLatin1Char('\n'));
    // Counts distinct lines, since objects that read the same share one entry in the set.
    qInfo("read %d names and descriptions", int(said.size()));
    QVERIFY2(says(QStringLiteral("Current Limit | Current Limit, amperes, "),
                  QStringLiteral(", from 1 to 255")),
             qPrintable(everything));
    QVERIFY2(said.contains(QStringLiteral("Write Flash | Write all settings to controller")),
             qPrintable(everything));
    // A list's name is its value on Linux; its description says what it is.
    QVERIFY2(says(QString(), QStringLiteral(" | Mode, Speed, one of Speed; Current")) ||
                 says(QString(), QStringLiteral(" | Mode, Current, one of Speed; Current")),
             qPrintable(everything));
}

// The test shows no window itself, so a QCoreApplication is enough; it supplies the event loop
// that the waits run on.
QTEST_GUILESS_MAIN(tst_ScreenReader)
#include "tst_screen_reader.moc"
