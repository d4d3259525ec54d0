#!/usr/bin/env bash
# Sets up, builds and runs the game's main job: the real game server on a temporary data folder;
# a scripted player taking a fresh client through road 1 (first start, the intro story, guest
# sign-up, the tutorial, the hub); then, at the same time, the bot team match (one scripted player
# against the server's bots, its kill feed printed as it happens and its score board at the end),
# road 3 (a party of five formed through friends and invitations against a sixth player) and
# road 6 (a custom room joined by its code, its match and its board).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build/gcc" -DCMAKE_CXX_COMPILER=g++
bin="$root/build/gcc/bin"
work=$(mktemp -d)
servers=()
cleanup() {
  for pid in "${servers[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# start_server NAME: a server with the roads' settings (content/server/test-settings.json: short
# matches, early partial matches) on its own data folder; its port in $port.
start_server() {
  "$bin/squadfall-server" --port 0 --data-dir "$work/$1" --bundles-dir "$root/build/gcc/bundles" \
    --config "$root/content/server/test-settings.json" >"$work/$1.log" 2>&1 &
  local pid=$!
  servers+=("$pid")
  port=""
  for _ in $(seq 1 200); do
    port=$(grep -ao 'listening on [0-9.]*:[0-9]*' "$work/$1.log" | head -1 | sed 's/.*://') || true
    [ -n "$port" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$port" ]; then
    echo "run: the server did not start:" >&2
    cat "$work/$1.log" >&2
    exit 1
  fi
  echo "run: squadfall-server ($1) listening on 127.0.0.1:$port"
}
# Road 3's first player befriends the guests its search finds: it gets a server of its own.
start_server party-server
party_port=$port
start_server server

status=0
play() {  # play NAME SCRIPT DATA PORT [options...]: one scripted run, its client log kept in $work
  local name=$1 script=$2 data=$3 at=$4
  shift 4
  "$bin/squadfall" --play "$root/content/autoplay/$script.json" --server "http://127.0.0.1:$at" \
    --data-dir "$work/$data" --content "$root/content" "$@" >"$work/$name.out" 2>"$work/$name.log"
}
report() {  # report NAME STATUS: a line for a passed run, the end of its output for a failed one
  if [ "$2" -eq 0 ]; then
    echo "run: $1 passed ($(grep -ao '[0-9]* of [0-9]* clients passed' "$work/$1.out" | tail -1))"
  else
    echo "run: $1 failed; the end of what it printed:" >&2
    tail -n 60 "$work/$1.out" >&2
    status=1
  fi
}

echo "run: road1, a new player's first start"
rc=0
play road1 road1 client "$port" --fast "$@" || rc=$?
report road1 "$rc"
[ "$status" -eq 0 ] || exit "$status"

echo "run: at once: the bot team match (one player against the server's bots, in real time), road3 (six players) and road6 (three players)"
start=$(date +%s)
play road4-bots road4-bots match "$port" "$@" & bots=$!
play road3 road3 party "$party_port" --clients 6 "$@" & party=$!
play road6 road6 room "$port" --clients 3 "$@" & room=$!
# The bot match's kill feed, line by line as the client logs it.
(
  for _ in $(seq 1 300); do
    log=$(ls "$work"/match/QXLogFile_*.txt 2>/dev/null | head -1) && [ -n "$log" ] && break
    sleep 0.2
  done
  [ -n "${log:-}" ] && tail -n +1 -F "$log" 2>/dev/null | grep --line-buffered -ao "Kill feed: .*" |
    sed -u 's/ *<sprite name=\([^>]*\)> */ [\1] /g; s/<[^>]*>//g; s/^/run: road4-bots /'
) & feed=$!
rc=0; wait "$bots" || rc=$?
kill "$feed" 2>/dev/null || true
pkill -P "$feed" 2>/dev/null || true
report road4-bots "$rc"
if [ "$rc" -eq 0 ]; then
  echo "run: road4-bots score board"
  grep -ah "ScoreBoard" "$work"/match/QXLogFile_*.txt 2>/dev/null | sed 's/.*ScoreBoard /run:   /' | tail -12 || true
fi
rc=0; wait "$party" || rc=$?
report road3 "$rc"
rc=0; wait "$room" || rc=$?
report road6 "$rc"
echo "run: the matches took $(( $(date +%s) - start )) s"
exit "$status"
