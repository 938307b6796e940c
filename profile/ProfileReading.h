#pragma once

#include "profile/ControllerRecord.h"
#include "profile/HeldValues.h"
#include "profile/ProfileKeys.h"
#include "settings/FieldAccess.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

namespace torvane {

// Why a key of a profile does not give its field the value written for it.
enum class KeyProblem
{
    Missing,    // no such key (or section): the key's default is taken
    NotANumber, // the text is no whole number: the default is taken
    NotInList,  // no item of the field's list has that value: the default is taken
    OutOfRange, // a number beyond the field's range: the field shows the nearest bound
};

struct KeyFinding
{
    int row; // the key's row in profileKeys()
    KeyProblem problem;
    int line;     // where the key stands in the file, counted from 1; 0 when missing
    QString text; // the value as written
    int applied;  // what the field is given instead
};

// A profile's text read against the key table and every field's offered values: the
// value each key gives its field and each key that does not give the value written.
// Pure: the same bytes give the same reading, so the window and the command-line tool
// put the same values into the same fields.
struct ProfileReading
{
    // false when the text holds none of the sections "Basic", "Pedal Assist" and
    // "Throttle Handle": then it is no profile, and nothing is to be loaded from it.
    bool isProfile = false;
    std::array<int, kProfileKeyCount> values{};
    std::vector<KeyFinding> findings;
    // The controller the profile was made for, when it says.
    std::optional<ControllerRecord> madeFor;
    // The values it keeps exactly as that controller held them (see writeHeldValues).
    std::vector<HeldKey> held;
};

ProfileReading readProfile(const QByteArray &bytes);

// Gives every field its key's value, in table order; the low-battery entry gets the
// number as its text. Then each held value goes to its field as a read gives it. Runs no change
// handler: the fields' own setters clamp and select, but a current limit above a connected
// controller's maximum is given as written (see bringWithinLimits), and that maximum is in force
// again afterwards.
void applyReading(const ProfileReading &reading, FieldAccess &fields);

// "[Basic] LC=abc: not a number; takes the default 10". describeFindings gives one
// line per finding, "Line 3: " in front of each key the file holds.
QString describeFinding(const KeyFinding &finding);
QStringList describeFindings(const ProfileReading &reading);

// "File "path" holds none of the sections of a profile (Basic, Pedal Assist, Throttle
// Handle)!", in the form of the load's other failure texts.
QString notAProfileText(const QString &path);

} // namespace torvane
