#pragma once

#include "settings/UserError.h"

namespace torvane {

// A failure of the serial port, raised by StartComm with the port's own texts
// ("Error opening serial port", "This serial port already opened", ...). A failed open
// carries details(): the port's name, the system's reason and what the user can do.
class ECommsError : public UserError
{
public:
    using UserError::UserError;
};

} // namespace torvane
