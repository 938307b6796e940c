#pragma once

#include "settings/FieldAccess.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace torvane::cli {

// A parameter as the window shows it: its page, the caption and unit of its label, and
// the value as the control shows it (a pick list's item text, a number, the low-battery
// text).
struct ParameterRow
{
    FieldId field;
    QString page;
    QString caption;
    QString unit;
    QString value;
};

// Every parameter field in frame order, blocks 'R', 'S', 'T'.
std::vector<ParameterRow> parameterRows(const FieldAccess &fields);

struct ParameterDifference
{
    FieldId field;
    QString page;
    QString caption;
    QString unit;
    QString controller;
    QString profile;
};

// The parameters whose shown value differs between the two, in frame order.
std::vector<ParameterDifference> parameterDifferences(const FieldAccess &controller,
                                                      const FieldAccess &profile);

// The controller's identity as the window's "Controller Info" shows it: title, value.
struct IdentityRow
{
    FieldId field;
    QString title;
    QString value;
};
std::vector<IdentityRow> identityRows(const FieldAccess &fields);

// Rows of cells as lines with every column padded to its widest cell; control
// characters in a cell are shown escaped.
QStringList alignedTable(const QList<QStringList> &rows);

} // namespace torvane::cli
