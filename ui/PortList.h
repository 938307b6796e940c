#pragma once

#include "system/SerialPortList.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

class QComboBox;
class QTimer;
class QWidget;

namespace torvane {

class FirstFrame;

// Why the port list is filled.
enum class PortListFill
{
    FirstShow, // the window's first showing: the port used last time, else the first
    Rescan,    // F5 or the rescan picture: the chosen port while it is there, else the first
    Plugging,  // the watch saw the ports change: a newly plugged one, else as Rescan
    CatchUp,   // the watch saw them change while the list was held: as Plugging, but a
               // port that came meanwhile is not taken for one just plugged in
};

// The port to select after a fill, from the names before and after it, the port chosen
// before and the one remembered from the last connection; empty for an empty list.
QString choosePort(PortListFill why, const QStringList &before, const QStringList &after,
                   const QString &chosen, const QString &remembered);

// The window's port list: fills cbbPort with the port names (each entry's tooltip says
// what the system tells of its device), follows the plugging with a watch that looks
// every second, and remembers the port of the last connection for the next start.
class PortList : public QObject
{
    Q_OBJECT
public:
    // busy tells whether a connection is open or an operation runs: then the watch leaves
    // the list alone, so nothing changes under a connection in progress.
    PortList(QComboBox &box, std::function<bool()> busy, QObject *parent = nullptr);

    void fill(const QList<SerialPortEntry> &ports, PortListFill why);
    // The first show's fill, made right after the window's first frame: the system's
    // listing costs some milliseconds of processor time that the first sight of the
    // window need not wait for. Whoever waits for the window to be exposed finds it made.
    void fillAfterFirstFrame(QWidget &window);
    // Makes that first fill now if it still waits (a window never exposed); true if so.
    bool fillIfWaiting();
    // Starts looking for plugged and pulled ports.
    void watch();
    // Looks once, as the watch does every second.
    void look();
    // The port a connection was opened on, remembered for the next start.
    static void remember(const QString &port);

    static QString rememberedPort();
    static constexpr int kWatchIntervalMs = 1000;

private:
    QStringList names() const;

    QComboBox &m_box;
    std::function<bool()> m_busy;
    QTimer *m_watch = nullptr;
    QPointer<FirstFrame> m_firstFill; // the first show's fill, until it is made
    QStringList m_devices;            // what the last look saw of /dev and the announcements
    bool m_held = false;              // a look was left out while busy
};

} // namespace torvane
