#pragma once

#include "settings/FieldAccess.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace torvane {

// What a connected controller states of itself that bounds the values written to it.
struct ControllerLimits
{
    QString nominalVoltage; // "48V"; its low-battery list bounds the cut-off
    int maxCurrent = -1;    // amperes; bounds the current limit; -1 when not known
};

// The limits shown under Controller Info; nothing when no controller has answered.
std::optional<ControllerLimits> controllerLimits(const FieldAccess &fields);

// A device value of a block beyond what the field offers or the controller states.
struct LimitBreach
{
    FieldId field;
    int value;                 // the device value that would be sent
    std::optional<int> within; // the nearest value within the limits; none for a list item
    QString allowed;           // "at most 15 (the controller's maximum current)"
};

// The rule both front ends write by: every device value of a block (in frame order, as
// encodeBlock gives them) beyond its field's range or list, a current limit above the
// controller's maximum current, a low-battery value not in its nominal voltage's list
// (any of 18 to 55 when the voltage has no list). Pure: plain values in, plain values out.
std::vector<LimitBreach> limitBreaches(char letter, const QByteArray &deviceValues,
                                       const ControllerLimits &limits);

// "Current Limit [A] (Basic): 20, at most 15 (the controller's maximum current)".
QString describeBreach(const LimitBreach &breach);
// "Current Limit [A] (Basic): 20 -> 15".
QString describeChange(const LimitBreach &breach);

// The breaches of every block as the fields stand, leaving out a device value read from
// the controller and held as it is (it is the controller's own, shown marked).
std::vector<LimitBreach> fieldBreaches(const FieldAccess &fields, const ControllerLimits &limits);

// Gives each field of fieldBreaches that has a value within the limits that value, and
// returns the breaches so changed (the ones without such a value stay as they were).
std::vector<LimitBreach> bringWithinLimits(FieldAccess &fields, const ControllerLimits &limits);

// For a write request about to be sent: empty when every value of the frame (16, letter,
// count, values, checksum) is within the limits or held from the controller, else the
// text that refuses it, one line per field.
QString writeRefusal(char letter, const QByteArray &frame, const FieldAccess &fields);

} // namespace torvane
