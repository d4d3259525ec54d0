#!/usr/bin/env bash
# Installs what the build and the tests need on a fresh Debian machine. Safe to run again:
# apt runs only when a package is missing, npm only when the lockfile changed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  build-essential cmake ninja-build ccache clang libclang-rt-14-dev pkg-config
  nlohmann-json3-dev libssl-dev libcurl4-openssl-dev libboost-dev libsqlite3-dev sqlite3
  libhowardhinnant-date-dev libmsgpack-cxx-dev libzip-dev zipcmp zipmerge ziptool libpng-dev libjpeg-dev libglm-dev
  libgtest-dev libgmock-dev libbenchmark-dev tzdata ca-certificates
  libbullet-dev libtinygltf-dev librecast-dev libjemalloc-dev
)
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The npm protocol peers of the interop tests, pinned by their lockfile.
peers="$root/tests/peers"
if [ -f "$peers/package-lock.json" ]; then
  stamp="$peers/node_modules/.lock-stamp"
  if [ ! -f "$stamp" ] || ! cmp -s "$peers/package-lock.json" "$stamp"; then
    echo "setup: installing the npm test peers"
    (cd "$peers" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$peers/package-lock.json" "$stamp"
  fi
fi
echo "setup: ready"
