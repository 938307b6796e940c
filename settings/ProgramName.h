#pragma once

namespace torvane {

// The program's title: the taskbar text, the caption of the error report and the name of
// the user's data folder, which both tools share.
inline constexpr char kApplicationTitle[] = "KVX VOVUD ZMO CONTROLLER SOFTWARE";

} // namespace torvane
