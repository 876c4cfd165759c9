#!/usr/bin/env bash
# Builds veloraServer (release preset) and runs it in the foreground until
# Ctrl+C, with every special folder redirected into ./run/ of the checkout
# (git-ignored): the configuration, the registry store, the embedded data
# folder, the password key and the administrator's first password all live
# there. No configuration file is needed; the first run names the file that
# holds the password of "admin". The formats file and the HTML templates of the
# information server are seeded from tests/data when missing. Arguments go to
# the program (e.g.
# --pid-file run/veloraServer.pid).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target veloraServer -j "${VELORA_BUILD_JOBS:-3}"

run="$PWD/run"
declare -A folders=(
  [PROGRAMS]=programs [PERSONAL]=documents [FAVORITES]=favorites [STARTUP]=startup
  [RECENT]=recent [SENDTO]=sendto [STARTMENU]=startmenu [DESKTOP]=desktop
  [FONTS]=fonts [TEMPLATES]=templates [COMMON_STARTMENU]=common-startmenu
  [COMMON_PROGRAMS]=common-programs [COMMON_STARTUP]=common-startup
  [COMMON_DESKTOP]=common-desktop [APPDATA]=appdata [COMMON_FAVORITES]=common-favorites
  [INTERNET_CACHE]=cache [COOKIES]=cookies [HISTORY]=history
  [COMMON_APPDATA]=common-appdata [PROGRAM_FILES]=program-files
  [PROGRAM_FILES_COMMON]=program-files-common [COMMON_TEMPLATES]=common-templates
  [COMMON_DOCUMENTS]=common-documents [TEMP]=tmp
)
for name in "${!folders[@]}"; do
  mkdir -p "$run/${folders[$name]}"
  export "VELORA_${name}_DIR=$run/${folders[$name]}"
done
# The information server's formats file and page templates: the tests'
# samples, when the run has none of its own yet.
product="$VELORA_COMMON_APPDATA_DIR/Halden Systems/velora 6"
mkdir -p "$product/HTML/HTML"
[[ -e $product/velora.hfm ]] || cp tests/data/formats/velora.hfm "$product/velora.hfm"
# The generators read the templates straight from HTML/HTML/ of the HTML
# folder: the sample set is tests/data/html/base/HTML.
if [[ ! -e $product/HTML/HTML/velora.content.main.html ]]; then
  cp -R tests/data/html/base/HTML/. "$product/HTML/HTML/"
fi
echo "veloraServer: folders in $run; data in \"$VELORA_COMMON_APPDATA_DIR/Halden Systems/velora 6/data\""
exec ./build/release/server/veloraServer "$@"
