#pragma once

#include "profile/IniDocument.h"
#include "profile/ProfileKeys.h"
#include "settings/FieldAccess.h"

#include <QStringList>
#include <array>
#include <vector>

namespace torvane {

// A device value read from a controller that no entry of the window stands for, as a
// profile keeps it: the key's row in profileKeys() and the byte the controller gave.
struct HeldKey
{
    int row;
    int deviceValue;
    bool operator==(const HeldKey &) const = default;
};

// The sections "Held Basic", "Held Pedal Assist" and "Held Throttle Handle" keep, under
// the profile's own key names, each value the fields hold as read. A key of a field that
// no longer holds one is emptied, so that an older held value of the file never comes
// back. Readers that know nothing of them skip them like any unknown section.
void writeHeldValues(IniDocument &doc, const FieldAccess &fields);

// The held values a profile keeps, in key order; a value that is no byte is left out.
std::vector<HeldKey> readHeldValues(const IniDocument &doc);

// What the profile's own key says for a held value, for the readers that skip the held
// sections and for a controller the value was not read from: the value itself where the
// key may hold it, a number field's nearest bound, else the key's default.
int keyValueForHeld(const ProfileKey &key, int value);

// Gives each field its held value, as a read gives it: shown marked, written unchanged.
void applyHeldValues(const std::vector<HeldKey> &held, FieldAccess &fields);

// What a value held from another controller becomes in the fields: for each profile key,
// the value its field takes instead (a loaded profile's key, else the key's default).
using HeldFallback = std::array<int, kProfileKeyCount>;
HeldFallback keyDefaults();

// The values held from a controller belong to it alone: gives each field that holds one
// its fallback, then (when there was one) brings the fields within the connected
// controller's limits, so callers that name every change bring the others first; and
// returns one line per field so changed, "Speed Limit (Pedal Assist): 50km/h (not in the
// list) → 25km/h". Empty when the fields hold nothing.
QStringList releaseHeldValues(FieldAccess &fields, const HeldFallback &fallback);

} // namespace torvane
