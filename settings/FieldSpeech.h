#pragma once

#include "settings/FieldId.h"

#include <QString>
#include <QStringList>

namespace torvane {

// What a screen reader says for a field: the caption, the unit in words, the value and
// what the field takes, as "Current Limit, amperes, 20, from 1 to 25".

// The unit of the label in words ("amperes" for "A"), empty when the label names none.
QString fieldUnitWords(FieldId id);

// A number field: caption, unit words (left out when empty), value, range.
QString numberSpeech(const QString &caption, const QString &unitWords, const QString &value,
                     int minValue, int maxValue);

// A list: caption, unit words, the value ("none chosen" when empty) and the items,
// a long list by its count and ends.
QString listSpeech(const QString &caption, const QString &unitWords, const QString &value,
                   const QStringList &items);

// An identity label with its title: "Model: M250", "Model: not read" while empty.
QString identitySpeech(const QString &title, const QString &value);

} // namespace torvane
