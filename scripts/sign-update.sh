#!/usr/bin/env bash
# Signs an update setup for the control program's update check.
#
#   scripts/sign-update.sh KEY.pem SETUP PRODUCT VERSION
#
# writes SETUP.sig: Base64 of the Ed25519 signature over the lines
# "velora-setup-v1", PRODUCT, VERSION and the setup's SHA-256 in lower-case
# hexadecimal, each ended by a line feed. PRODUCT and VERSION must be exactly
# what the update information offers ("velora6", its "ProductVersion"); the
# key's public half is the build setting VELORA_UPDATE_PUBLIC_KEY
# (openssl pkey -in KEY.pem -pubout -outform DER | tail -c 32 | xxd -p -c 64).
set -euo pipefail
if (($# != 4)); then
  echo "usage: $0 KEY.pem SETUP PRODUCT VERSION" >&2
  exit 2
fi
key=$1 setup=$2 product=$3 version=$4
hash=$(sha256sum -- "$setup" | cut -d' ' -f1)
message=$(mktemp)
trap 'rm -f "$message"' EXIT
printf 'velora-setup-v1\n%s\n%s\n%s\n' "$product" "$version" "$hash" >"$message"
openssl pkeyutl -sign -rawin -inkey "$key" -in "$message" | base64 -w0 >"$setup.sig"
echo "$setup.sig"
