#pragma once

#include "link/FrameCodec.h"
#include "settings/FieldAccess.h"
#include "settings/FieldStore.h"

#include <QString>

namespace torvane {

// What the connected controller gave at the reads since Connect, in device values of its
// own: the pages change as the technician edits them, this copy does not. It lets the
// backup before the connection's first write be kept without reading the blocks again.
class ControllerReadCopy
{
public:
    // A new connection, with its identity reply: nothing of it read yet.
    void connected(const codec::ReplyBuffer &identity);
    // A block's read reply, as the pages took it.
    void read(char letter, const codec::ReplyBuffer &reply);
    // The reads no longer count (a profile was loaded onto the pages).
    void forgetReads() { m_letters.clear(); }

    // The controller's values as read, when all three blocks were read since Connect and
    // the pages would write exactly the bytes that were read (nothing edited since);
    // null otherwise, and then the backup must read the controller first.
    const FieldStore *unedited(const FieldAccess &pages) const;

private:
    FieldStore m_values;
    QString m_letters; // the blocks read since Connect
};

} // namespace torvane
