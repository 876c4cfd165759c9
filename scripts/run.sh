#!/usr/bin/env bash
# Builds veloraServer (release preset) and runs it in the foreground until
# Ctrl+C, with every special folder redirected into ./run/ of the checkout
# (git-ignored): the configuration, the registry store, the embedded data
# folder, the password key and the administrator's first password all live
# there. The first run names the file that holds the password of "admin";
# run-folders.sh seeds the information server's formats file, HTML templates
# and a first configuration when missing. Arguments go to the program; unless
# one of them is --pid-file, the server writes the locked pid file
# run/veloraServer.pid, through which scripts/control.sh controls it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target veloraServer -j "${VELORA_BUILD_JOBS:-3}"

source scripts/run-folders.sh
echo "veloraServer: folders in $run; data in \"$VELORA_COMMON_APPDATA_DIR/Halden Systems/velora 6/data\""
args=("$@")
has_pid_file=0
for arg in "${args[@]}"; do
  [[ $arg == --pid-file || $arg == --pid-file=* ]] && has_pid_file=1
done
((has_pid_file)) || args=(--pid-file "$pid_file" "${args[@]}")
exec ./build/release/programs/veloraServer "${args[@]}"
