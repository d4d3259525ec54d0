#!/usr/bin/env bash
# Sets up, builds and runs the game's main job: the real game server on a temporary data folder,
# and a scripted player taking a fresh client through road 1 against it (first start, the intro
# story, guest sign-up, the tutorial's stand-in, the hub), then once more on the same device,
# then the account road on it (log out, the login scene, an e-mail account through the avatar picker), then
# the bot team match: one scripted player against the server's bots, ending with its score board.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build/gcc" -DCMAKE_CXX_COMPILER=g++
bin="$root/build/gcc/bin"
work=$(mktemp -d)
server=""
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The roads' settings (content/server/test-settings.json): short matches, early partial matches.
"$bin/squadfall-server" --port 0 --data-dir "$work/server" --bundles-dir "$root/build/gcc/bundles" \
  --config "$root/content/server/test-settings.json" \
  >"$work/server.log" 2>&1 &
server=$!
port=""
for _ in $(seq 1 200); do
  port=$(grep -ao 'listening on [0-9.]*:[0-9]*' "$work/server.log" | head -1 | sed 's/.*://') || true
  [ -n "$port" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "run: the server did not start:" >&2
  cat "$work/server.log" >&2
  exit 1
fi
echo "run: squadfall-server listening on 127.0.0.1:$port"

status=0
for play in road1:first road1:second account:first; do
  road=${play%%:*} start=${play#*:}
  echo "run: $road, $start start"
  if ! "$bin/squadfall" --play "$root/content/autoplay/$road.json" --server "http://127.0.0.1:$port" \
      --data-dir "$work/client" --content "$root/content" --fast "$@" 2>"$work/client-$road-$start.log"; then
    echo "run: $road failed on the $start start; the client's log:" >&2
    tail -n 40 "$work/client-$road-$start.log" >&2
    status=1
    break
  fi
done
if [ "$status" -eq 0 ]; then
  echo "run: road4-bots, one player against the server's bots in a mineral hunt, in real time"
  if "$bin/squadfall" --play "$root/content/autoplay/road4-bots.json" --server "http://127.0.0.1:$port" \
      --data-dir "$work/match" --content "$root/content" "$@" 2>"$work/client-road4.log"; then
    score=$(grep -ah "scores [0-9-]*:[0-9-]*" "$work"/match/QXLogFile_*.txt "$work"/match/*/QXLogFile_*.txt 2>/dev/null | tail -1 |
            sed 's/.*scores \([0-9-]*:[0-9-]*\).*/\1/')
    echo "run: road4-bots score board (team 0 : team 1) ${score:-unknown}"
    grep -ah "ScoreBoard" "$work"/match/QXLogFile_*.txt "$work"/match/*/QXLogFile_*.txt 2>/dev/null | tail -12 || true
  else
    echo "run: road4-bots failed; the client's log:" >&2
    tail -n 40 "$work/client-road4.log" >&2
    status=1
  fi
fi
exit "$status"
