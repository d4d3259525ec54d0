#!/usr/bin/env python3
"""The soak: many clients cycling through the game's roads against one server for a long time.

  bench/soak/soak.py [--clients 200] [--minutes 30] [--build build/gcc]

One real squadfall-server (the roads' test settings, its sign-in limit raised) and client processes
that each play a road, then the next, until the time is up; every client on a fresh data folder, so
each play is a new player. At the end it checks what a long run must not lose or leak and prints:
- every account's gold and space coins equal to the sum of its coin ledger;
- no client stayed on one step (one screen) longer than twice its road's longest step bound;
- the server's resident memory at minute 5 and at the end (at most 5% growth);
- the server's CPU per client-minute, and per match-minute (the seconds of the match roads played).
It exits 1 when a check fails. Roads whose players find each other through a shared list (friends
by search, custom rooms by the public list, the example lobby) are left out: on one busy server they
would meet other soak players instead of their own; so is the bot match, whose player must be alone
in its queue for the server to fill the match with bots. A passed play's data folder is deleted
(thousands of plays would fill the disk); a failed one's is kept for its logs.
"""
import argparse
import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
# road: clients per play, whether it is a match (played at real time; the others run --fast).
ROADS = [("road1", 1, False), ("account", 1, False), ("settings", 1, False), ("store", 1, False),
         ("road2-story", 1, True), ("road4-survival", 3, True), ("road5", 2, True)]


def longest_bound(road):
    """The longest time-out of a road's steps and sub-scripts, in seconds (game or real)."""
    with open(os.path.join(ROOT, "content", "autoplay", road + ".json"), encoding="utf-8") as f:
        script = json.load(f)
    steps = list(script["steps"]) + [s for sub in script.get("scripts", {}).values() for s in sub]
    return max(float(s.get("realTimeout", s.get("timeout", 10))) for s in steps)


def proc_cpu_seconds(pid):
    with open(f"/proc/{pid}/stat", encoding="ascii") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def proc_rss_kb(pid):
    with open(f"/proc/{pid}/status", encoding="ascii") as f:
        return int(re.search(r"VmRSS:\s+(\d+)", f.read()).group(1))


class Soak:
    def __init__(self, args, work):
        self.args = args
        self.work = work
        self.lock = threading.Lock()
        self.plays = []  # (road, clients, status, seconds)
        self.slow_steps = []  # (road, step, seconds, bound)
        self.match_seconds = 0.0
        self.stop_at = 0.0

    def start_server(self):
        build = self.args.build
        log = open(os.path.join(self.work, "server.log"), "w", encoding="utf-8")
        self.server = subprocess.Popen(
            [os.path.join(build, "bin", "squadfall-server"), "--port", "0", "--data-dir", os.path.join(self.work, "server"),
             "--bundles-dir", os.path.join(build, "bundles"), "--config",
             os.path.join(ROOT, "content", "server", "test-settings.json"), "--sign-in-requests-per-minute", "100000"],
            stdout=log, stderr=subprocess.STDOUT)
        for _ in range(300):
            with open(log.name, encoding="utf-8", errors="replace") as f:
                found = re.search(r"listening on [0-9.]+:(\d+)", f.read())
            if found:
                self.port = int(found.group(1))
                return
            if self.server.poll() is not None:
                break
            time.sleep(0.1)
        sys.exit("soak: the server did not start; see " + log.name)

    def play(self, road, clients, match, n):
        data = os.path.join(self.work, "clients", f"{road}-{n}")
        report = data + ".jsonl"
        argv = [os.path.join(self.args.build, "bin", "squadfall"), "--play",
                os.path.join(ROOT, "content", "autoplay", road + ".json"), "--server", f"http://127.0.0.1:{self.port}",
                "--data-dir", data, "--content", os.path.join(ROOT, "content"), "--clients", str(clients),
                "--report", report]
        if not match:
            argv.append("--fast")
        began = time.monotonic()
        with open(data + ".out", "w", encoding="utf-8") as out:
            status = subprocess.call(argv, stdout=out, stderr=subprocess.STDOUT)
        seconds = time.monotonic() - began
        bound = longest_bound(road)
        last = {}
        slow = []
        if os.path.exists(report):
            with open(report, encoding="utf-8") as f:
                for line in f:
                    step = json.loads(line)
                    start = last.get(step["client"], 0.0)
                    took = step["realTime"] - start
                    last[step["client"]] = step["realTime"]
                    if took > 2 * bound:
                        slow.append((road, step["where"], round(took, 1), bound))
        if status == 0:
            shutil.rmtree(data, ignore_errors=True)
        with self.lock:
            self.plays.append((road, clients, status, seconds))
            self.slow_steps += slow
            if match:
                self.match_seconds += seconds

    def worker(self, first):
        n = first
        while time.monotonic() < self.stop_at:
            road, clients, match = ROADS[n % len(ROADS)]
            self.play(road, clients, match, n)
            n += len(ROADS) * 1000

    def run(self):
        self.start_server()
        print(f"soak: squadfall-server on port {self.port}, {self.args.clients} clients for {self.args.minutes} minutes")
        began = time.monotonic()
        self.stop_at = began + self.args.minutes * 60
        cpu0 = proc_cpu_seconds(self.server.pid)
        workers = []
        clients = 0
        index = 0
        while clients < self.args.clients:
            road_clients = ROADS[index % len(ROADS)][1]
            workers.append(threading.Thread(target=self.worker, args=(index,), daemon=True))
            clients += road_clients
            index += 1
        for w in workers:
            w.start()
            time.sleep(0.05)  # a ramp: not every client signs up in the same instant
        rss = {}
        while any(w.is_alive() for w in workers):
            minute = int((time.monotonic() - began) / 60)
            rss.setdefault(minute, proc_rss_kb(self.server.pid))
            with self.lock:
                done = len(self.plays)
                failed = sum(1 for p in self.plays if p[2] != 0)
            print(f"soak: minute {minute}: {done} plays, {failed} failed, server RSS {rss[minute] // 1024} MB", flush=True)
            time.sleep(30)
        end_rss = proc_rss_kb(self.server.pid)
        cpu = proc_cpu_seconds(self.server.pid) - cpu0
        wall_minutes = (time.monotonic() - began) / 60
        self.server.terminate()
        self.server.wait(timeout=30)
        return self.report(rss, end_rss, cpu, wall_minutes, clients)

    def report(self, rss, end_rss, cpu, wall_minutes, clients):
        ok = True
        db = sqlite3.connect(os.path.join(self.work, "server", "squadfall.db"))
        wrong = db.execute(
            "SELECT a.user_id, a.gold, a.space, COALESCE(SUM(l.delta_gold), 0), COALESCE(SUM(l.delta_space), 0) "
            "FROM accounts a LEFT JOIN coin_ledger l ON l.user_id = a.user_id GROUP BY a.user_id "
            "HAVING a.gold != COALESCE(SUM(l.delta_gold), 0) OR a.space != COALESCE(SUM(l.delta_space), 0)").fetchall()
        accounts = db.execute("SELECT COUNT(*) FROM accounts").fetchone()[0]
        failed = [p for p in self.plays if p[2] != 0]
        print(f"soak: {len(self.plays)} plays ({len(failed)} failed) by {accounts} accounts in {wall_minutes:.1f} minutes")
        for road in sorted({p[0] for p in self.plays}):
            mine = [p for p in self.plays if p[0] == road]
            print(f"soak:   {road}: {len(mine)} plays, {sum(1 for p in mine if p[2] != 0)} failed, "
                  f"{sum(p[3] for p in mine) / len(mine):.0f} s each")
        print(f"soak: coins equal to their ledger: {accounts - len(wrong)} of {accounts} accounts")
        ok &= not wrong
        for row in wrong[:10]:
            print(f"soak:   {row[0]} holds {row[1]} gold / {row[2]} space, its ledger {row[3]} / {row[4]}")
        print(f"soak: steps longer than twice their road's longest bound: {len(self.slow_steps)}")
        ok &= not self.slow_steps
        for s in self.slow_steps[:10]:
            print(f"soak:   {s[0]} {s[1]}: {s[2]} s (bound {s[3]} s)")
        at5 = rss.get(5)
        if at5:
            growth = 100.0 * (end_rss - at5) / at5
            print(f"soak: server RSS {at5 // 1024} MB at minute 5, {end_rss // 1024} MB at the end ({growth:+.1f}%)")
            ok &= growth <= 5.0
        else:
            print(f"soak: server RSS {end_rss // 1024} MB at the end (the run was shorter than 5 minutes)")
        print(f"soak: server CPU {cpu:.1f} s: {cpu / (clients * wall_minutes):.3f} s per client-minute, "
              f"{cpu / max(self.match_seconds / 60, 1e-9):.3f} s per match-minute")
        print("soak: passed" if ok else "soak: FAILED")
        return 0 if ok else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--clients", type=int, default=200)
    parser.add_argument("--minutes", type=float, default=30)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "gcc"))
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    work = tempfile.mkdtemp(prefix="sf-soak-")
    os.makedirs(os.path.join(work, "clients"))
    soak = Soak(args, work)
    status = soak.run()
    if status == 0 and not any(p[2] != 0 for p in soak.plays):
        shutil.rmtree(work, ignore_errors=True)
    else:
        print(f"soak: the server's log and the failed plays' folders are kept in {work}")
    sys.exit(status)


if __name__ == "__main__":
    main()
