#pragma once

#include "settings/FieldId.h"

#include <array>

namespace torvane {

// What the integer of a profile key means for its field.
enum class StoredKind
{
    Volts,     // the low-battery text read as a whole number
    Number,    // a number field's value
    ItemIndex, // a pick list's selected index, -1 for none
};

struct ProfileKey
{
    const char16_t *section;
    const char16_t *key;
    FieldId field;
    StoredKind kind;
    int defaultValue; // taken when the file has no valid value for the key
};

inline constexpr int kProfileKeyCount = 42;

// The keys of a profile in the order they are read and written: every parameter field
// once, grouped by the sections "Basic", "Pedal Assist" and "Throttle Handle".
const std::array<ProfileKey, kProfileKeyCount> &profileKeys();

} // namespace torvane
