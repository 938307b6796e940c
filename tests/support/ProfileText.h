#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace torvane::test {

// A complete profile: all 42 keys with values inside their fields' ranges and lists
// (those of the shipped default profile), CR LF line ends. Each change "Section/KEY=v"
// replaces that key's value; "Section/KEY" alone leaves the key out.
inline QByteArray completeProfile(const QStringList &changes = {})
{
    const QList<QPair<QString, QStringList>> sections = {
        {QStringLiteral("Basic"),
         {"LBP=42",    "LC=18",    "ALC0=0",   "ALC1=11",  "ALC2=22",  "ALC3=33",  "ALC4=44",
          "ALC5=55",   "ALC6=66",  "ALC7=77",  "ALC8=88",  "ALC9=100", "ALBP0=0",  "ALBP1=40",
          "ALBP2=50",  "ALBP3=60", "ALBP4=70", "ALBP5=80", "ALBP6=85", "ALBP7=90", "ALBP8=95",
          "ALBP9=100", "WD=10",    "SMM=0",    "SMS=1"}},
        {QStringLiteral("Pedal Assist"),
         {"PT=1", "DA=0", "SL=11", "SSM=2", "WM=0", "SC=5", "SDN=4", "TS=10", "CD=4", "SD=10",
          "KC=50"}},
        {QStringLiteral("Throttle Handle"), {"SV=11", "EV=42", "MODE=0", "DA=0", "SL=11", "SC=30"}},
    };
    QByteArray out;
    for (const auto &[section, lines] : sections) {
        out += '[' + section.toLatin1() + "]\r\n";
        for (const QString &line : lines) {
            const QString key = line.left(line.indexOf(u'='));
            QString text = line;
            for (const QString &change : changes) {
                const QString target = change.section(u'=', 0, 0);
                if (target.compare(section + u'/' + key, Qt::CaseInsensitive) == 0)
                    text = change.contains(u'=') ? key + u'=' + change.section(u'=', 1) : QString();
            }
            if (!text.isEmpty())
                out += text.toLatin1() + "\r\n";
        }
    }
    return out;
}

} // namespace torvane::test
