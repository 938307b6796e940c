#pragma once

#include <QString>
#include <functional>

namespace torvane {

// The parts of the window the link control drives besides the fields and the user
// feedback: the port pick, the buttons, the connect timer, the waits on the line and
// the busy state.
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

    // Calls then once milliseconds have passed, from the window's event loop: the
    // window goes on handling events meanwhile. The link control checks on its own
    // whether what it waited for is still wanted.
    virtual void wait(int milliseconds, std::function<void()> then) = 0;

    // A block operation is under way: nothing else may start one (the block buttons,
    // Load and Save As do nothing new); step says which ("Writing Basic"), empty when
    // none runs.
    virtual void setBusy(bool busy, const QString &step) = 0;
};

} // namespace torvane
