#pragma once

#include "profile/ControllerRecord.h"
#include "profile/HeldValues.h"
#include "profile/ProfileReading.h"
#include "settings/FieldAccess.h"

#include <QStringList>
#include <optional>

namespace torvane {

// Whose the values are that the pages hold as a controller held them (outside the
// lists), and what each becomes for any other controller. A read makes them the
// connected controller's, falling back to the keys' defaults; a load makes them the
// recorded controller's, falling back to the profile's own keys.
class HeldOrigin
{
public:
    // The pages were read from the controller the info labels of fields show.
    void read(const FieldAccess &fields);
    // A profile was loaded into the pages.
    void loaded(const ProfileReading &reading);

    // When the controller the info labels show is not the one the held values came from:
    // each is replaced by its fallback within this controller's limits, and one line per
    // field says so (see releaseHeldValues). Empty when nothing changed.
    QStringList releaseForeign(FieldAccess &fields) const;

private:
    std::optional<ControllerRecord> m_controller;
    HeldFallback m_fallback = keyDefaults();
};

} // namespace torvane
