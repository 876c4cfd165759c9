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
for arg in "${args[@]}"; do
  [[ $arg == --pid-file || $arg == --pid-file=* ]] && has_pid_file=1
done
# The pid-file manager starts the veloraServer beside the program, where the
# build puts it as the installation does.
((has_pid_file)) || args=(--pid-file "$pid_file" "${args[@]}")
exec ./build/release/programs/veloraServerControl "${args[@]}"
