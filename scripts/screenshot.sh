#!/usr/bin/env bash
# Pictures of the settings form's tabs, the update assistant's pages and the
# server's status window for review: builds the two GUI test programs, runs
# their picture cases on a virtual X display (xvfb-run, installed here when
# missing) and copies the PNG files into build/screenshots/.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
if ! command -v xvfb-run >/dev/null; then
  echo "installing: xvfb xauth"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq || true
  apt-get install -y --no-install-recommends xvfb xauth
fi
cmake --preset ci
cmake --build --preset ci --target velora_control_tests velora_window_tests
rm -rf build/ci/screenshots
export TZ=Europe/Berlin QT_QPA_PLATFORM=xcb
# The X platform plugin keeps D-Bus buffers to the end; the leak check is the
# tests' business (offscreen, under CTest), not this picture run's.
export ASAN_OPTIONS=detect_leaks=0
xvfb-run -a -s "-screen 0 1280x1024x24" build/ci/tests/velora_control_tests \
  --gtest_filter='UpdateAssist.EveryPageCanBeShownAsAPicture:MainFormTest.EveryTabCanBeShownAsAPicture'
xvfb-run -a -s "-screen 0 1280x1024x24" build/ci/tests/velora_window_tests \
  --gtest_filter='StatusWindow.BothStatesCanBeShownAsPictures'
mkdir -p build/screenshots
cp build/ci/screenshots/*.png build/screenshots/
ls -1 build/screenshots/*.png
