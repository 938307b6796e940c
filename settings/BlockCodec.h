#pragma once

#include "settings/FieldAccess.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace torvane {

// A block's device values in frame order ('R' 24, 'S' 11, 'T' 6 bytes), read from the
// fields; empty for any other letter. Throws EConvertError, before any byte exists,
// when the low-battery text or the wheel-diameter text is not a whole number. No field
// changes.
QByteArray encodeBlock(char letter, const FieldAccess &fields);

// Applies a block's device values (deviceValueCount(letter) bytes) to its fields in
// frame order: number fields are set (and so clamped), pick lists get the decoded index
// (outside the list clears the selection), the low-battery item with c's text is picked
// when there is one. The low-battery items are used as they are; rebuilding them first
// is the caller's business.
void decodeBlock(char letter, const quint8 *deviceValues, FieldAccess &fields);

// Replaces the low-battery items by the run for the nominal-voltage text; the edit
// text stays and nothing is selected.
void rebuildLowBatItems(const QString &nominalVoltageText, FieldAccess &fields);

// Makes m the MaxValue of speBasCurrLim; its value is not set again.
void applyMaxCurrent(int m, FieldAccess &fields);

} // namespace torvane
