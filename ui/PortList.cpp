#include "ui/PortList.h"

#include "ui/FirstFrame.h"

#ifdef Q_OS_UNIX
#include "system/PortAnnouncement.h"
#endif

#include "settings/FileLocations.h"

#include <QComboBox>
#include <QDir>
#include <QSettings>
#include <QTimer>
#include <utility>

namespace torvane {

namespace {

QSettings settings()
{
    const FileLocations where = currentFileLocations();
    // Once a run, before the first read: an upgrade finds what the version before kept.
    static const bool takenOver = takeOverEarlierSettings(where);
    Q_UNUSED(takenOver);
    return QSettings(where.settingsFile, QSettings::IniFormat);
}

const QString kLastPortKey = QStringLiteral("ports/lastUsed");

// What changes when a lead is plugged or pulled, cheap to read: the terminal devices'
// names and the announced ports. Empty where there is no such place to look.
QStringList deviceSignature()
{
    QStringList devices;
#ifdef Q_OS_UNIX
    devices = QDir(QStringLiteral("/dev")).entryList({QStringLiteral("tty*")}, QDir::System);
    devices += PortAnnouncement::announcedPorts();
#endif
    return devices;
}

} // namespace

QString choosePort(PortListFill why, const QStringList &before, const QStringList &after,
                   const QString &chosen, const QString &remembered)
{
    if (why == PortListFill::FirstShow)
        return after.contains(remembered) ? remembered : after.value(0);
    if (why == PortListFill::Plugging) {
        // The lead just plugged in is the one the user means.
        for (auto it = after.crbegin(); it != after.crend(); ++it) {
            if (!before.contains(*it))
                return *it;
        }
    }
    if (after.contains(chosen))
        return chosen;
    if ((why == PortListFill::Plugging || why == PortListFill::CatchUp) &&
        after.contains(remembered))
        return remembered;
    return after.value(0);
}

PortList::PortList(QComboBox &box, std::function<bool()> busy, QObject *parent)
    : QObject(parent), m_box(box), m_busy(std::move(busy))
{
    // The list's own tooltip tells of the port shown in it.
    connect(&m_box, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_box.setToolTip(m_box.itemData(index, Qt::ToolTipRole).toString());
    });
}

QStringList PortList::names() const
{
    QStringList names;
    for (int i = 0; i < m_box.count(); ++i)
        names << m_box.itemText(i);
    return names;
}

void PortList::fill(const QList<SerialPortEntry> &ports, PortListFill why)
{
    m_devices = deviceSignature();
    const QStringList before = names();
    QStringList after;
    for (const SerialPortEntry &port : ports)
        after << port.name;
    const QString chosen = choosePort(why, before, after, m_box.currentText(), rememberedPort());
    m_box.clear();
    for (const SerialPortEntry &port : ports) {
        m_box.addItem(port.name);
        m_box.setItemData(m_box.count() - 1, port.summary(), Qt::ToolTipRole);
    }
    m_box.setCurrentIndex(after.indexOf(chosen));
}

void PortList::fillAfterFirstFrame(QWidget &window)
{
    m_firstFill =
        new FirstFrame(window, [this] { fill(serialPortEntries(), PortListFill::FirstShow); });
}

bool PortList::fillIfWaiting()
{
    if (!m_firstFill || m_firstFill->done())
        return false;
    m_firstFill->runNow();
    return true;
}

void PortList::watch()
{
    if (m_watch)
        return;
    m_watch = new QTimer(this);
    m_watch->setObjectName(QStringLiteral("PortWatch"));
    m_watch->setInterval(kWatchIntervalMs);
    connect(m_watch, &QTimer::timeout, this, &PortList::look);
    m_watch->start();
}

void PortList::look()
{
    if (fillIfWaiting())
        return;
    if (m_busy()) {
        m_held = true;
        return;
    }
    // A port that came while a connection held the list was not just plugged in: the
    // technician's chosen port stays chosen once the connection ends.
    const PortListFill why =
        std::exchange(m_held, false) ? PortListFill::CatchUp : PortListFill::Plugging;
    // The system's full listing costs some milliseconds of processor time; the names of
    // the terminal devices and the announced ports tell much cheaper whether anything
    // was plugged or pulled since the list was filled. An entry typed or added by other
    // means stays until then.
    const QStringList devices = deviceSignature();
    if (!devices.isEmpty() && devices == m_devices)
        return;
    m_devices = devices;
    const QList<SerialPortEntry> ports = serialPortEntries();
    QStringList after;
    for (const SerialPortEntry &port : ports)
        after << port.name;
    // An open popup is left alone while nothing changed.
    if (after == names())
        return;
    fill(ports, why);
}

void PortList::remember(const QString &port)
{
    if (!port.isEmpty())
        settings().setValue(kLastPortKey, port);
}

QString PortList::rememberedPort()
{
    return settings().value(kLastPortKey).toString();
}

} // namespace torvane
