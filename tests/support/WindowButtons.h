#pragma once

#include "ui/MainForm.h"

#include <QList>
#include <QPushButton>

namespace torvane::test {

// The window's eight block buttons.
inline QList<QPushButton *> blockButtons(const TMainForm &f)
{
    return {f.btnBasRead, f.btnBasWrite, f.btnPASRead,   f.btnPASWrite,
            f.btnThrRead, f.btnThrWrite, f.btnReadFlash, f.btnWriteFlash};
}

// The connected set: Connect off, Disconnect and the eight block buttons on.
inline bool hasConnectedSet(const TMainForm &f)
{
    bool on = !f.btnPortConnect->isEnabled() && f.btnPortDisconnect->isEnabled();
    for (QPushButton *button : blockButtons(f))
        on = on && button->isEnabled();
    return on;
}

// The disconnected set: Connect on, Disconnect and the block buttons off.
inline bool hasDisconnectedSet(const TMainForm &f)
{
    bool off = f.btnPortConnect->isEnabled() && !f.btnPortDisconnect->isEnabled();
    for (QPushButton *button : blockButtons(f))
        off = off && !button->isEnabled();
    return off;
}

} // namespace torvane::test
