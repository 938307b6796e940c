#pragma once

namespace torvane::cli {

// Without XDG_RUNTIME_DIR (a root shell, cron, su) Qt falls back to a folder of its own
// in the temporary folder and says so on standard error at every start. The same
// fallback, chosen before Qt looks, makes no noise: "runtime-USER" in the temporary
// folder, made ours and private. A folder of that name that belongs to another user is
// not taken; Qt then decides as it would have.
void chooseRuntimeFolderQuietly();

} // namespace torvane::cli
