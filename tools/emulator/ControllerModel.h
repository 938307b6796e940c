#pragma once

#include "emulator/ControllerEmulator.h"
#include "emulator/RequestParser.h"

#include <map>

// What the emulated controller knows and how it answers one request. Pure: no I/O, no
// clock, no locking (the emulator guards it).
class ControllerModel
{
public:
    ControllerModel();

    void setIdentity(const ControllerEmulator::Identity &identity) { m_identity = identity; }
    // Values of the wrong length are cut or padded with zeros to the block's size.
    void setBlock(char letter, const QByteArray &deviceValues);
    QByteArray block(char letter) const;
    void setLimits(char letter, const QByteArray &minValues, const QByteArray &maxValues);
    void forceStatus(char letter, int statusCode);
    // An accepted write of the block stores value at position instead of the value
    // written, as a controller that changes a setting on its own; position -1 stops it.
    void alterOnWrite(char letter, int position, quint8 value);
    void setWriteHabit(ControllerEmulator::WriteHabit habit) { m_writeHabit = habit; }

    // The reply to a request, or nothing for a request that gets no answer. A Write is
    // stored when, and only when, its answer accepts it.
    QByteArray answer(const RequestParser::Request &request);

    // The status code that rejects the device value at position p of a block.
    static int rejectionCode(char letter, int position);

private:
    struct Block
    {
        QByteArray values;
        QByteArray min;
        QByteArray max;
        int forcedStatus = -1;
        int alteredPosition = -1;
        quint8 alteredValue = 0;
    };

    QByteArray infoReply() const;
    int verdict(const Block &block, char letter, const QByteArray &values) const;

    ControllerEmulator::Identity m_identity;
    ControllerEmulator::WriteHabit m_writeHabit = ControllerEmulator::WriteHabit::Keeps;
    std::map<char, Block> m_blocks;
};
