#!/usr/bin/env bash
# Pictures of the information server's pages with the default formats file and
# templates of share/ for review: builds and runs the end-to-end case that
# keeps them (ci preset, beside the style sheets they link), then takes a
# screenshot of each page with headless Chromium (Debian's chromium, installed
# here when missing) in a 1280x1024 window into build/screenshots/pages/.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
if ! command -v chromium >/dev/null; then
  echo "installing: chromium"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq || true
  apt-get install -y --no-install-recommends chromium
fi
cmake --preset ci
cmake --build --preset ci --target velora_host_tests -j "${VELORA_BUILD_JOBS:-3}"
pages=build/ci/information-server-answers/default-templates
build/ci/tests/velora_host_tests \
  --gtest_filter='InformationServerEndToEnd.ServesEveryPageKindWithTheDefaultTemplates'

# A browser of its own: a fresh profile, nothing fetched besides the page.
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
  --disable-component-update --disable-sync --user-data-dir="$profile" --window-size=1280,1024)
# Chromium's sandbox refuses to run as root.
((EUID == 0)) && flags+=(--no-sandbox)

out=build/screenshots/pages
rm -rf "$out"
mkdir -p "$out"
for page in "$pages"/*.html; do
  name=$(basename "$page" .html)
  chromium "${flags[@]}" --screenshot="$out/$name.png" "file://$(realpath "$page")" \
    >/dev/null 2>&1
done
ls -1 "$out"/*.png
