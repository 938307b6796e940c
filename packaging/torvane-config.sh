#!/bin/sh
# Launcher on the PATH. The program finds Help.pdf and its Profiles folder beside its own
# executable, so it is started from its folder under opt/, found relative to this script
# whatever the installation prefix.
here=$(dirname "$(readlink -f "$0")")
exec "$here/../../opt/torvane-config/torvane-config" "$@"
