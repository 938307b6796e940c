#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <chrono>
#include <memory>
#include <vector>

// A controller on the other end of a pseudo-terminal (or of a given serial device). It
// runs its own thread, answers the program's frames at line speed and records what it
// receives. Thread-safe: every public call may come from any thread.
class ControllerEmulator
{
public:
    struct Identity
    {
        QByteArray manufacturer = "TRVN"; // 4 bytes
        QByteArray model = "M250";        // 4 bytes
        QByteArray hardware = "12";       // 2 character bytes: V1.2
        QByteArray firmware = "3456";     // 4 character bytes: V3.4.5.6
        quint8 nominalVoltageCode = 2;    // 48V
        quint8 maxCurrent = 25;
    };

    struct ReceivedFrame
    {
        QByteArray bytes;
        std::chrono::steady_clock::time_point at;
    };

    enum class PortEvent
    {
        Opened,
        Closed
    };
    struct PortEventRecord
    {
        PortEvent event;
        std::chrono::steady_clock::time_point at;
    };

    // How the next replies misbehave; Normal answers properly.
    enum class Fault
    {
        Normal,
        Silent,        // answers nothing (a write is still taken)
        Garbage,       // answers bytes that begin with no reply letter
        SplitReply,    // a pause longer than 100 ms in the middle of each reply
        ShortReply,    // only the first few bytes of each reply
        OversizeReply, // a reply followed by more than 1024 bytes without a pause
        // each reply sent a second time after repeatGap of silence; the next reply also
        // keeps that pause after the copy, so every reply stays a chunk of its own
        RepeatedReply,
    };

    // How the lead goes when it is pulled: each is what a program sees of a USB serial
    // adapter that is unplugged, at one stage or another.
    enum class Loss
    {
        // The pseudo-terminal's master closes: the program's reads end (end of file,
        // then EIO), its writes fail and the node vanishes (with the link, if any).
        Closed,
        // The terminal is hung up under the program (reads give end of file, writes EIO)
        // and refuses new opens (EIO), while its node stays. Needs CAP_SYS_ADMIN: see
        // hangUpPermitted().
        HungUp,
        // Only the node goes: the link start() made is removed, the open port still
        // works but nothing on it answers any more. Needs a link.
        Removed,
    };
    // The emulator's own events by which an armed pull is timed.
    enum class Moment
    {
        OnRequest,  // the count-th request has arrived: it is left unanswered
        AfterReply, // the count-th reply has left in full
        OnClose,    // the program closed the port for the count-th time
        OnOpen,     // the program opened the port for the count-th time
    };
    struct Pull
    {
        Loss loss = Loss::Closed;
        Moment moment = Moment::OnRequest;
        int count = 1;   // from 1, counted from the moment the pull is armed
        int delayMs = 0; // after that event (OnRequest: > 0 answers, and pulls mid-reply)
    };

    ControllerEmulator();
    ~ControllerEmulator();

    // Opens a pseudo-terminal and starts serving it; false on failure. With linkPath,
    // the port's name is a symbolic link made there to the pseudo-terminal, so that a
    // pulled lead's name stays gone even when the kernel hands its number to the next
    // pseudo-terminal opened, and so that Loss::Removed can take the node alone.
    bool start(const QString &linkPath = {});
    // Serves an existing serial device instead (for a person with a null-modem pair).
    bool startOnDevice(const QString &path);
    void stop();

    // The path the program opens (the pty's slave), e.g. /dev/pts/7.
    QString portName() const;

    void setIdentity(const Identity &identity);
    // The device values of block 'R' (24), 'S' (11) or 'T' (6).
    void setBlock(char letter, const QByteArray &deviceValues);
    QByteArray block(char letter) const;
    // Limits for writes: a written value outside [min, max] is rejected with its
    // field's status code (the first such value in frame order).
    void setLimits(char letter, const QByteArray &minValues, const QByteArray &maxValues);
    // Answer every WriteAck of this block with this status code instead (-1: normal).
    // The block is stored only when the code sent is the one that accepts it.
    void forceStatus(char letter, int statusCode);
    // See ControllerModel::alterOnWrite: the acknowledgement accepts, the stored block
    // holds value at position.
    void alterOnWrite(char letter, int position, quint8 value);
    // How the controller answers the writes it would accept.
    enum class WriteHabit
    {
        Keeps,          // acknowledges the block and stores it
        ReadReplyAsAck, // answers each write with the block's read reply, stores nothing
        KeepsNothing,   // acknowledges each write but stores nothing of it
    };
    void setWriteHabit(WriteHabit habit);
    // The controller is unplugged and another one plugged in on the same lead: nothing is
    // answered for silentMs, then a fresh controller with this identity answers (its
    // blocks, limits and forced codes those of a new emulator).
    void swapController(const Identity &next, int silentMs);
    void setFault(Fault fault);
    // The silence between a reply and its copy under Fault::RepeatedReply (150 ms unless
    // set); more than 100 ms makes the copy a chunk of its own.
    void setRepeatGap(std::chrono::milliseconds gap);
    // false: send at once instead of at 8.33 ms a byte (for soak tests).
    void setPaced(bool paced);

    // Drops the line like a pulled cable: the pty goes away. Serving ends there; stop()
    // and start() give a fresh port.
    void pullCable();

    // Pulls the lead now, the given way, and returns once it is gone; false when that
    // way is not possible here (HungUp without the privilege, Removed without a link)
    // or the lead is gone already. Nothing is answered afterwards; requests are still
    // recorded while the line lets them through.
    bool pullLead(Loss loss);
    // Arms a pull for a moment to come; it replaces one armed before. Counting starts now.
    void pullLeadAt(const Pull &pull);
    // Whether the lead has been pulled, and waiting for it.
    bool leadPulled() const;
    bool waitForPull(int timeoutMs) const;
    // Whether this process may hang up a terminal (TIOCVHANGUP needs CAP_SYS_ADMIN).
    static bool hangUpPermitted();

    std::vector<ReceivedFrame> receivedFrames() const;
    std::vector<PortEventRecord> portEvents() const;
    void clearRecords();

    // Blocks up to timeoutMs until count frames have been received in all.
    bool waitForFrames(int count, int timeoutMs) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
