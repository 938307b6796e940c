/*
 * Builds the rows that the commands print or turn into JSON, and lays out text tables. Values are
 * taken as text from a FieldAccess, so controller and profile are compared as they are shown.
 * alignedTable() knows nothing of parameters and takes any rows of cells.
 */
#include "cli/ParameterRows.h"

#include "cli/TerminalText.h"
#include "settings/FieldCaptions.h"
#include "settings/FieldTable.h"

namespace torvane::cli {

namespace {

QString pageOf(FieldId id)
{
    return pageCaption(fieldDef(id).page);
}

} // namespace

std::vector<ParameterRow> parameterRows(const FieldAccess &fields)
{
    std::vector<ParameterRow> rows;
    // The cast relies on the parameter fields being the first kParameterFieldCount values of
    // FieldId, without gaps.
    for (int i = 0; i < kParameterFieldCount; ++i) {
        const auto id = FieldId(i);
        rows.push_back({id, pageOf(id), fieldCaption(id), fieldUnit(id), fields.text(id)});
    }
    return rows;
}

std::vector<ParameterDifference> parameterDifferences(const FieldAccess &controller,
                                                      const FieldAccess &profile)
{
    std::vector<ParameterDifference> differences;
    for (int i = 0; i < kParameterFieldCount; ++i) {
        const auto id = FieldId(i);
        const QString onController = controller.text(id);
        const QString inProfile = profile.text(id);
        // Compares text, not numbers: "7" and "07" would count as different.
        if (onController != inProfile) {
            differences.push_back(
                {id, pageOf(id), fieldCaption(id), fieldUnit(id), onController, inProfile});
        }
    }
    return differences;
}

std::vector<IdentityRow> identityRows(const FieldAccess &fields)
{
    std::vector<IdentityRow> rows;
    for (const FieldId id : {FieldId::lbManuf, FieldId::lbModel, FieldId::lbHWVer, FieldId::lbFWVer,
                             FieldId::lbNomVolt, FieldId::lbMaxCurr})
        rows.push_back({id, fieldCaption(id), fields.text(id)});
    return rows;
}

QStringList alignedTable(const QList<QStringList> &cells)
{
    // A cell is one line: what a controller or a profile put in it is shown escaped.
    QList<QStringList> rows;
    // Escaping comes before measuring because it can lengthen a cell, and the columns must fit
    // what is printed.
    for (const QStringList &row : cells) {
        rows.append(QStringList());
        for (const QString &cell : row)
            rows.back().append(escapedText(cell));
    }
    QList<qsizetype> widths;
    for (const QStringList &row : rows) {
        for (qsizetype c = 0; c < row.size(); ++c) {
            // Rows may differ in length; a column gets its width when the first row reaching it is
            // seen.
            if (c >= widths.size())
                widths.append(0);
            widths[c] = std::max(widths[c], row[c].size());
        }
    }
    QStringList lines;
    for (const QStringList &row : rows) {
        QString line;
        // Two spaces part the columns: with "Page" and "Assist" in one column its width is 6, and
        // both are padded to 8. A row's last cell is not padded.
        for (qsizetype c = 0; c < row.size(); ++c)
            line += c + 1 < row.size() ? row[c].leftJustified(widths[c] + 2) : row[c];
        lines.append(line.trimmed());
    }
    return lines;
}

} // namespace torvane::cli
