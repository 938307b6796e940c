#!/usr/bin/env bash
# Runs a Windows program under Wine, for ctest (CMAKE_CROSSCOMPILING_EMULATOR) and the
# Wine tier: in the prefix $WINEPREFIX (the tier makes a fresh one per run), with the
# folders of TORVANE_WINE_DLL_PATH (:-separated Linux paths: the Qt kit, the mingw
# runtime) on the program's PATH, without Wine's debugging chatter.
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the test prefix}"
export WINEDEBUG=${WINEDEBUG:--all}
# No offer to install Mono or Gecko: the programs need neither.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
if [ -n "${TORVANE_WINE_DLL_PATH:-}" ]; then
    wine_path=
    IFS=: read -r -a dirs <<<"$TORVANE_WINE_DLL_PATH"
    for dir in "${dirs[@]}"; do
        wine_path+="${wine_path:+;}Z:${dir//\//\\}"
    done
    export WINEPATH=$wine_path
fi
exec wine "$@"
