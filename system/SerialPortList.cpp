/*
 * Collects the serial ports Qt reports, drops repeated names, orders the rest so that numbers in
 * names count by value and, outside Windows, appends the ports announced for the session.
 * serialPortEntries() sorts the names alone and then looks each entry up again by name;
 * GetSerialPortList() runs the same scan and keeps only the names. Nothing is cached, so each call
 * enumerates the ports again.
 */
#include "system/SerialPortList.h"

#ifndef Q_OS_WIN
#include "system/PortAnnouncement.h"
#endif

#include <QSerialPortInfo>
#include <algorithm>

namespace torvane {

namespace {

// ASCII only: QChar::isDigit() also accepts the digits of other scripts, which compareDigitRuns()
// could not weigh by character.
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Compares two runs of digits by value without converting them, so that any length
// works; on equal value the shorter run (fewer leading zeros) comes first.
int compareDigitRuns(QStringView a, QStringView b)
{
    auto stripZeros = [](QStringView s) {
        qsizetype i = 0;
        // The last digit stays even when it is zero: "000" becomes "0", not an empty view.
        while (i + 1 < s.size() && s[i] == u'0')
            ++i;
        return s.mid(i);
    };
    const QStringView ta = stripZeros(a);
    const QStringView tb = stripZeros(b);
    // Without leading zeros the longer run is the larger number (10 over 9); at equal length,
    // character order is numeric order.
    if (ta.size() != tb.size())
        return ta.size() < tb.size() ? -1 : 1;
    if (const int c = ta.compare(tb); c != 0)
        return c;
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool naturalLess(const QString &a, const QString &b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isAsciiDigit(a[i]) && isAsciiDigit(b[j])) {
            const qsizetype si = i;
            const qsizetype sj = j;
            while (i < a.size() && isAsciiDigit(a[i]))
                ++i;
            while (j < b.size() && isAsciiDigit(b[j]))
                ++j;
            // Zero comes back only for identical runs, since "07" and "007" are told apart by
            // length; the walk then goes on behind both. For ttyUSB2 and ttyUSB10 the runs 2 and
            // 10 decide.
            if (const int c = compareDigitRuns(QStringView(a).mid(si, i - si),
                                               QStringView(b).mid(sj, j - sj));
                c != 0)
                return c < 0;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j];
        ++i;
        ++j;
    }
    // At least one name has run out: the shorter rest sorts first, and equal names give false, as
    // std::stable_sort needs of a strict order.
    return a.size() - i < b.size() - j;
}

} // namespace

QStringList sortPortNamesNaturally(QStringList names)
{
    std::stable_sort(names.begin(), names.end(), naturalLess);
    return names;
}

QString SerialPortEntry::summary() const
{
    QString text = description;
    if (!manufacturer.isEmpty() && !text.contains(manufacturer))
        text = text.isEmpty() ? manufacturer : manufacturer + QLatin1Char(' ') + text;
    if (usbId.isEmpty())
        return text;
    return text.isEmpty() ? usbId : QStringLiteral("%1 (%2)").arg(text, usbId);
}

QList<SerialPortEntry> serialPortEntries()
{
    QList<SerialPortEntry> entries;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : ports) {
        SerialPortEntry entry;
#ifdef Q_OS_WIN
        entry.name = info.portName();
#else
        // The bare name would be looked up under /dev only; the full path always opens.
        entry.name = info.systemLocation();
#endif
        entry.description = info.description();
        entry.manufacturer = info.manufacturer();
        // Padded to four hex digits each: vendor 0x403 with product 0x6001 gives "0403:6001".
        if (info.hasVendorIdentifier() && info.hasProductIdentifier())
            entry.usbId = QStringLiteral("%1:%2")
                              .arg(info.vendorIdentifier(), 4, 16, QLatin1Char('0'))
                              .arg(info.productIdentifier(), 4, 16, QLatin1Char('0'));
        // The first entry of a name wins. Names must be unique here, because the lookup by name
        // below would otherwise return the same entry twice.
        if (std::none_of(entries.begin(), entries.end(),
                         [&](const SerialPortEntry &e) { return e.name == entry.name; }))
            entries << entry;
    }
    QStringList names;
    for (const SerialPortEntry &entry : entries)
        names << entry.name;
    names = sortPortNamesNaturally(names);
    QList<SerialPortEntry> sorted;
    for (const QString &name : names) {
        sorted << *std::find_if(entries.begin(), entries.end(),
                                [&](const SerialPortEntry &e) { return e.name == name; });
    }
#ifndef Q_OS_WIN
    // Ports offered for the session (the controller emulator's) follow the real ones;
    // with none offered the list is exactly the system's.
    for (const QString &port : PortAnnouncement::announcedPorts()) {
        // names grows along with sorted, so a port announced twice, or already listed by the
        // system, appears once.
        if (!names.contains(port)) {
            names << port;
            sorted << SerialPortEntry{
                port,
                QStringLiteral(
                    "Offered by a program of this session, such as the controller emulator"),
                {},
                {}};
        }
    }
#endif
    return sorted;
}

QStringList GetSerialPortList()
{
    QStringList names;
    for (const SerialPortEntry &entry : serialPortEntries())
        names << entry.name;
    return names;
}

} // namespace torvane
