#pragma once

#include "link/LinkWindow.h"

#include <QObject>
#include <QString>
#include <QTimer>

namespace torvane::cli {

// The window's part of the link control without a window: the port named on the
// command line, the connect timer, the waits. The buttons' enable states have
// nothing to show; the connected set is kept as the sign that the handshake is done.
class ConsoleLinkWindow : public QObject, public LinkWindow
{
    Q_OBJECT

public:
    ConsoleLinkWindow();

    void setPortName(const QString &name) { m_portName = name; }
    QString pickedPortName() const override { return m_portName; }

    void setConnectEnabled(bool) override {}
    void setDisconnectEnabled(bool) override {}
    void setBlockButtonsEnabled(bool enabled) override { m_connected = enabled; }
    bool connected() const { return m_connected; }

    void startConnectTimer() override;
    void stopConnectTimer() override;
    void wait(int milliseconds, std::function<void()> then) override;
    void setBusy(bool, const QString &) override {}

signals:
    // TimerConnect elapsed: the owner calls LinkControl::TimerConnectTimer.
    void connectTimerElapsed();

private:
    QString m_portName;
    QTimer m_connectTimer;
    bool m_connected = false;
};

} // namespace torvane::cli
