#pragma once

#include "link/LinkControl.h"
#include "settings/FieldStore.h"
#include "support/FakeCommPort.h"
#include "support/Recorder.h"

#include <QStringList>

namespace torvane::test {

// The link control with everything it drives replaced by recorders sharing one log:
// no window, no serial port. The port starts open, as after "Connect".
struct LinkRig
{
    QStringList log;
    NextOp nextOp = NextOp::opIdle;
    FakeCommPort port{log};
    Recorder recorder{log};
    FieldStore fields;
    LinkControl link;

    explicit LinkRig(LinkPolicies policies = {})
        : link(nextOp, port, fields, recorder, std::move(policies), &recorder)
    {
        // Fields a Basic write request can be built from; the Pedal Assist and Throttle
        // Handle blocks build from their start values.
        fields.fillRunTimeLists();
        fields.setText(FieldId::cbbBasLowBat, QStringLiteral("42"));
        fields.setValue(FieldId::cbbBasWheelDiam, 12); // "700C"
        // Connected to a 48 V controller, as the block buttons need.
        fields.setText(FieldId::lbNomVolt, QStringLiteral("48V"));
        port.setOpen(true);
    }
};

} // namespace torvane::test
