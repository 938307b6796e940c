#pragma once

#include "link/FrameCodec.h"
#include "link/WriteVerification.h"
#include "settings/FieldStore.h"

#include <QByteArray>
#include <QString>
#include <map>
#include <optional>
#include <vector>

namespace torvane {

// What a write sent, what the read-back after it brought, and the controller's values
// in the backup taken before it: the one rule both tools end a write with. The values
// read back go into fields of their own, never onto the pages.
class ReadBack
{
public:
    // A write begins: nothing of an earlier one counts.
    void beginWrite();
    // The backup taken before this write, to tell what it changed.
    void keepBackup(FieldStore controllerValues) { m_before = std::move(controllerValues); }
    // A WriteRequest was handed over.
    void written(char letter, const QByteArray &frame);
    // The blocks written, in the order they were sent.
    const QString &writtenLetters() const { return m_letters; }

    // The read-back begins; identity: the controller's InfoReply, for the lists and
    // limits its values are decoded with.
    void beginReading(const codec::ReplyBuffer &identity);
    // A ReadReply of the read-back.
    void read(char letter, const codec::ReplyBuffer &reply);

    struct Result
    {
        std::vector<Mismatch> mismatches;
        std::optional<std::vector<ValueChange>> changes; // none without a backup
    };
    // sentFields: the values as written (the pages, or the tool's profile).
    Result compare(const FieldAccess &sentFields) const;

private:
    QString m_letters;
    std::map<char, QByteArray> m_sent;
    std::map<char, QByteArray> m_read;
    std::optional<FieldStore> m_readFields;
    std::optional<FieldStore> m_before;
};

} // namespace torvane
