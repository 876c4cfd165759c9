#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh) and checks it without
# installing anything on this machine: the files it holds, lintian without an
# error, and its veloraServer unpacked into a scratch folder (dpkg -x), started
# there with every folder redirected into the scratch folder by the host
# tests' InstalledServer case (discovery, the first login of "admin" over TCP,
# exit code 0 on SIGTERM). $1: that test program (default: the ci preset's).
set -euo pipefail
cd "$(dirname "$0")/.."
host_tests=$(realpath "${1:-build/ci/tests/velora_host_tests}")
[[ -x $host_tests ]] || { echo "package-check: no host test program $host_tests" >&2; exit 1; }

deb=$(./scripts/package.sh | tail -n 1)
echo "package-check: $deb"
unit_dir=$(pkg-config --variable=systemdsystemunitdir systemd)
program_dir=/usr/lib/velora

expected=(
  "$program_dir/veloraServer" "$program_dir/veloraServerWindow"
  "$program_dir/veloraServerControl" "$program_dir/veloraServerControlHelper"
  /usr/bin/veloraServerControl
  "$unit_dir/veloraServer.service"
  /usr/share/polkit-1/actions/org.velora.server-control-helper.policy
  /usr/share/polkit-1/rules.d/50-veloraServerControl.rules
  /usr/share/doc/velora-server/copyright /usr/share/doc/velora-server/changelog.Debian.gz
)
# The defaults of share/: the formats file and the HTML templates as the
# installation's templates, the language files beside the programs.
[[ -f share/velora.hfm ]] && expected+=("$program_dir/Templates/velora.hfm")
if [[ -d share/HTML ]]; then
  while IFS= read -r -d '' file; do
    expected+=("$program_dir/Templates/HTML/${file#share/HTML/}")
  done < <(find share/HTML -type f -print0)
fi
for file in share/*.lng; do
  [[ -e $file ]] && expected+=("$program_dir/${file#share/}")
done

listed=$(dpkg-deb -c "$deb" | sed -E 's/^([^ ]+ +){5}\.//; s/ -> .*$//')
missing=0
for file in "${expected[@]}"; do
  if ! grep -qxF -- "$file" <<<"$listed"; then
    echo "package-check: the package lacks $file" >&2
    missing=1
  fi
done
((missing == 0))
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' || {
  echo "package-check: the dependencies are not the programs' libraries" >&2
  exit 1
}

lintian --fail-on error "$deb" 2> >(grep -v 'root privileges' >&2)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg -x "$deb" "$scratch/root"
# The unit and the polkit action name the files the package holds.
grep -qx "ExecStart=$program_dir/veloraServer" "$scratch/root$unit_dir/veloraServer.service"
grep -q ">$program_dir/veloraServerControlHelper<" \
  "$scratch/root/usr/share/polkit-1/actions/org.velora.server-control-helper.policy"
mkdir "$scratch/tmp"
TMPDIR="$scratch/tmp" VELORA_INSTALLED_SERVER="$scratch/root$program_dir/veloraServer" \
  TZ=Europe/Berlin ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
  "$host_tests" --gtest_filter='InstalledServer.*' 2>&1 | tee "$scratch/tests.log"
if ! grep -q '^\[  PASSED  \] 1 test' "$scratch/tests.log" ||
  grep -q '^\[  SKIPPED \]' "$scratch/tests.log"; then
  echo "package-check: the installed server's case did not run" >&2
  exit 1
fi
echo "package-check: the package holds its files, passes lintian and its server runs"
