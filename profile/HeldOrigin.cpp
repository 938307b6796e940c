/*
 * Remembers which controller the held values came from and, unless that same one is connected,
 * swaps them for the fallback set by the latest read or load.
 */
#include "profile/HeldOrigin.h"

namespace torvane {

void HeldOrigin::read(const FieldAccess &fields)
{
    m_controller = recordOf(fields);
    m_fallback = keyDefaults();
}

void HeldOrigin::loaded(const ProfileReading &reading)
{
    m_controller = reading.madeFor;
    m_fallback = reading.values;
}

QStringList HeldOrigin::releaseForeign(FieldAccess &fields) const
{
    if (m_controller && isRecordedController(*m_controller, fields))
        return {};
    return releaseHeldValues(fields, m_fallback);
}

} // namespace torvane
