/*
 * Filters the manual in one pass over its lines, carrying the open part's system from line to
 * line: marker lines change it, and other lines are kept or dropped by it. The first error ends
 * the pass.
 */
#include "help/SystemSections.h"

#include <QRegularExpression>
#include <QStringList>

namespace torvane::help {

QString sectionsForSystem(const QString &markdown, const QString &system, QString *error)
{
    static const QRegularExpression begin(QStringLiteral("^<!-- only (\\S+) -->$"));
    static const QLatin1String end("<!-- end only -->");
    static const QStringList known{QStringLiteral("linux"), QStringLiteral("windows")};

    if (!system.isEmpty() && !known.contains(system)) {
        *error = QStringLiteral("no such system: %1").arg(system);
        return {};
    }
    QStringList kept;
    QString part; // the system of the part we are in, empty outside one
    int partLine = 0;
    const QStringList lines = markdown.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        // Trimmed for the marker tests only, so an indented marker still counts; kept lines go out
        // with their spaces.
        const QString line = lines.at(i).trimmed();
        const auto fail = [&](const QString &why) {
            *error = QStringLiteral("line %1: %2").arg(i + 1).arg(why);
            return QString();
        };
        // Markers are checked before any line is dropped, so a bad one is reported even inside a
        // part for another system.
        if (const QRegularExpressionMatch match = begin.match(line); match.hasMatch()) {
            if (!part.isEmpty())
                return fail(
                    QStringLiteral("a part begins inside the part of line %1").arg(partLine));
            part = match.captured(1);
            partLine = i + 1;
            if (!known.contains(part))
                return fail(QStringLiteral("no such system: %1").arg(part));
            continue;
        }
        if (line == end) {
            if (part.isEmpty())
                return fail(QStringLiteral("a part ends that never began"));
            part.clear();
            continue;
        }
        if (part.isEmpty() || system.isEmpty() || part == system)
            kept << lines.at(i);
    }
    if (!part.isEmpty()) {
        *error = QStringLiteral("line %1: the part never ends").arg(partLine);
        return {};
    }
    // Callers must test the error, not the result: a manual whose every part is for another system
    // gives empty text without failing.
    error->clear();
    return kept.join(QLatin1Char('\n'));
}

} // namespace torvane::help
