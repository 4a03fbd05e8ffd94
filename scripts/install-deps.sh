#!/usr/bin/env bash
# Installs what a package list names and is missing: scripts/packages.txt
# (everything the full test run needs), or the list file given as the one
# argument, e.g. scripts/packages-main.txt. Needs root on Debian; otherwise
# prints the one command to run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
list=${1:-$here/packages.txt}
[ -r "$list" ] || { echo "install-deps.sh: cannot read package list $list" >&2; exit 1; }
mapfile -t wanted < <(grep -v '^\s*#' "$list" | sed '/^\s*$/d')
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" != 0 ]; then
  echo "Missing packages. Run as root:" >&2
  printf '  apt-get update && apt-get install -y %s\n' "${missing[*]}" >&2
  exit 1
fi
if printf '%s\n' "${missing[@]}" | grep -q ':i386$'; then
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
fi
echo "Installing: ${missing[*]}"
apt-get update -q
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
