#pragma once

#include "profile/IniDocument.h"
#include "settings/FieldAccess.h"

#include <QString>
#include <optional>

namespace torvane {

// The controller a profile was made for, kept in a section "Controller" of its own that
// the profile's other readers skip like any unknown section.
struct ControllerRecord
{
    QString model;
    QString firmware;
    QString nominalVoltage; // "48V", as the identity shows it
    int maxCurrent = -1;    // amperes; -1 when not known
    QString date;           // yyyy-mm-dd of the save
    QString manufacturer;   // empty in a profile saved before these were kept
    QString hardware;
};

// The connected (or last connected) controller's identity from the info labels, dated
// today; nothing when no controller has answered yet.
std::optional<ControllerRecord> recordOf(const FieldAccess &fields);

void writeRecord(IniDocument &doc, const ControllerRecord &record);
std::optional<ControllerRecord> readRecord(const IniDocument &doc);

// Whether the info labels show the controller of the record: the same manufacturer,
// model, hardware, firmware, nominal voltage and maximum current. The values held from a
// controller (see FieldAccess::holdDeviceValue) belong to it alone.
bool isRecordedController(const ControllerRecord &record, const FieldAccess &connected);

// Why a profile made for madeFor should not be written to the controller the info labels
// show without asking: another nominal voltage, or a larger maximum current than it has.
// Empty when neither holds.
QString recordMismatch(const ControllerRecord &madeFor, const FieldAccess &connected);

} // namespace torvane
