#pragma once

namespace torvane::cli {

// The tool's exit codes, documented in --help and the manual page.
enum ExitCode : int
{
    exitSuccess = 0,      // done; for diff: no difference
    exitDifferent = 1,    // diff found differences, or write's read-back did not match
    exitBadUsage = 2,     // bad usage, or a profile that cannot be used
    exitPortUnusable = 3, // the port cannot be opened
    exitNoController = 4, // no controller answered the handshake in time
    exitRejected = 5,     // the controller refused a value
    exitLineLost = 6,     // the line went silent or was lost in the middle
    exitOutputFailed = 7, // standard output or error could not be written
    exitInterrupted = 130 // Ctrl+C (or a termination request): 128 + SIGINT, as shells do
};

} // namespace torvane::cli
