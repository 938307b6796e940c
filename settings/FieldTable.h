#pragma once

#include "settings/FieldId.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>
#include <vector>

namespace torvane {

// What the window's definition says about one field.
struct FieldDef
{
    FieldId id;
    const char *name; // the control's name, also its objectName
    FieldKind kind;
    int minValue;   // number fields; 0 otherwise
    int maxValue;   // number fields; 0 otherwise
    int startValue; // number: value; pick list: index, -1 for none; otherwise 0
    char block;     // 'R', 'S' or 'T'; 0 for the info labels
    int page;       // 0 "Basic", 1 "Pedal Assist", 2 "Throttle Handle"; -1 for the labels
    Coding coding;  // how the value travels in its block's frame; None for the labels
};

const FieldDef &fieldDef(FieldId id);
QString fieldName(FieldId id);
std::optional<FieldId> fieldFromName(QStringView name);

// The items a list has when the window is created. The wheel-diameter and
// speed-meter lists start empty; they are filled when the window is first shown.
QStringList startItems(FieldId id);

QString pageCaption(int page);

} // namespace torvane
