#pragma once

#include <QString>

namespace torvane {

// The parts of the window the link control drives besides the fields and the user
// feedback: the port pick, the buttons, the connect timer and the blocking waits.
class LinkWindow
{
public:
    virtual ~LinkWindow() = default;

    // The text of cbbPort, empty when the list is empty.
    virtual QString pickedPortName() const = 0;

    virtual void setConnectEnabled(bool enabled) = 0;      // btnPortConnect
    virtual void setDisconnectEnabled(bool enabled) = 0;   // btnPortDisconnect
    virtual void setBlockButtonsEnabled(bool enabled) = 0; // the eight block buttons

    // TimerConnect: 500 ms; its tick calls LinkControl::TimerConnectTimer.
    virtual void startConnectTimer() = 0;
    virtual void stopConnectTimer() = 0;

    // Blocks the window's thread; nothing is handled meanwhile.
    virtual void wait(int milliseconds) = 0;
};

} // namespace torvane
