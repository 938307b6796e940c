#pragma once

#include "emulator/ControllerEmulator.h"

#include <QByteArray>
#include <QString>
#include <map>

// The emulator command's options that make the emulated controller refuse writes, so a
// person trying the program can see a rejection:
//   --limit B:I:MIN:MAX  block B ('R', 'S' or 'T'), device value I (0-based, in frame
//                        order), accepted from MIN to MAX (0-255);
//   --status B:CODE      every write of block B answered with status CODE (0-255).
class VerdictOptions
{
public:
    // Each adds one option's value; false, with the reason in error, when it is malformed.
    bool addLimit(const QString &option, QString &error);
    bool addStatus(const QString &option, QString &error);

    // Hands what was added to the emulator; blocks without options keep accepting all.
    void applyTo(ControllerEmulator &emulator) const;

private:
    struct Limits
    {
        QByteArray min;
        QByteArray max;
    };
    std::map<char, Limits> m_limits;
    std::map<char, int> m_status;
};
