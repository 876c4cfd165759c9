#!/usr/bin/env bash
# Builds veloraServerControl and veloraServer (release preset) and starts the
# control program on the folders of scripts/run.sh (./run/ of the checkout)
# with the pid-file service manager on run/veloraServer.pid: it shows, stops,
# starts and restarts the server that scripts/run.sh started, or one of its
# own (started in the background, its log beside the pid file in run/).
# Arguments go to the program (e.g. --pid-file PATH to control another one).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target veloraServerControl veloraServer -j "${VELORA_BUILD_JOBS:-3}"

source scripts/run-folders.sh
args=("$@")
has_pid_file=0
has_server=0
for arg in "${args[@]}"; do
  [[ $arg == --pid-file || $arg == --pid-file=* ]] && has_pid_file=1
  [[ $arg == --server-program || $arg == --server-program=* ]] && has_server=1
done
# The server is built into its own folder, not beside the control program.
((has_server)) || args=(--server-program ./build/release/server/veloraServer "${args[@]}")
((has_pid_file)) || args=(--pid-file "$pid_file" "${args[@]}")
exec ./build/release/control/veloraServerControl "${args[@]}"
