#!/usr/bin/env bash
# Sets up, builds and runs the game's main job.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build/gcc" -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++
exec "$root/build/gcc/bin/squadfall" --frames 120 "$@"
