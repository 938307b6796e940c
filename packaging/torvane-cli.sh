#!/bin/sh
# Launcher on the PATH for the command-line tool. The tool finds the default profile in
# the Profiles folder beside its own executable, as the window does, so it is started
# from its folder under opt/, found relative to this script whatever the prefix.
here=$(dirname "$(readlink -f "$0")")
exec "$here/../../opt/torvane-config/torvane-cli" "$@"
