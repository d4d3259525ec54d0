// Load generator of the relay benchmark: rooms of players that each send a player's stream at a
// fixed rate on one shared schedule, through our relay (--target squadfall) or the reference
// room relay (--target colyseus), driven the same way from outside. Each stream carries its
// send time; the delay is taken when a receiver has it. The relay's whole-process CPU comes
// from /proc/<pid>/stat. Prints one JSON line of figures and exits; every wait is bounded.
// The rooms are dealt over worker processes (one per ten rooms unless --workers says), so no
// single event loop driving a thousand players is the slowest stage of what is measured; the
// workers share the schedule through the system's monotonic clock.
//
//   node relay-load.js --target squadfall|colyseus --url URL --pid PID
//                      [--rooms 10] [--per-room 10] [--hz 20] [--seconds 10] [--warmup 1] [--workers N]
const fs = require('fs');
const path = require('path');
const { fork } = require('child_process');
const WebSocket = require('ws');

/// Milliseconds on the system's monotonic clock: the same in every process.
const now = () => Number(process.hrtime.bigint()) / 1e6;

function options() {
  const o = { target: '', url: '', pid: 0, rooms: 10, perRoom: 10, hz: 20, seconds: 10, warmup: 1, workers: 0, worker: -1 };
  const names = { '--target': 'target', '--url': 'url', '--pid': 'pid', '--rooms': 'rooms', '--per-room': 'perRoom',
    '--hz': 'hz', '--seconds': 'seconds', '--warmup': 'warmup', '--workers': 'workers', '--worker': 'worker' };
  for (let i = 2; i + 1 < process.argv.length; i += 2) {
    const key = names[process.argv[i]];
    if (!key) throw new Error(`unknown argument ${process.argv[i]}`);
    o[key] = typeof o[key] === 'number' ? Number(process.argv[i + 1]) : process.argv[i + 1];
  }
  if (!['squadfall', 'colyseus'].includes(o.target) || !o.url || !(o.pid > 0)) {
    throw new Error('needs --target squadfall|colyseus, --url and --pid');
  }
  if (!(o.workers > 0)) o.workers = Math.ceil(o.rooms / 10);
  o.workers = Math.max(1, Math.min(o.rooms, Math.floor(o.workers)));
  return o;
}

// ---- the relay's frames: MessagePack arrays [op, field...], each field nil or [tag, payload] ----

const Tag = { Bool: 1, Byte: 2, Int32: 4, Double: 7, Text: 8, Vector3: 9, Quaternion: 10, Float: 6, ObjectArray: 15,
  Dictionary: 16 };
const Op = { Hello: 1, CreateRoom: 5, JoinRoom: 6, Instantiate: 16, Stream: 21, Welcome: 100, Rejected: 101,
  CreateFailed: 108, JoinFailed: 109, Joined: 111, StreamUpdate: 124 };

class Writer {
  constructor() { this.bytes = []; }
  byte(b) { this.bytes.push(b & 0xff); }
  uint(n, count) { for (let i = count - 1; i >= 0; --i) this.byte(Math.floor(n / 2 ** (8 * i))); }
  array(n) { if (n < 16) this.byte(0x90 | n); else { this.byte(0xdc); this.uint(n, 2); } }
  map(n) { if (n < 16) this.byte(0x80 | n); else { this.byte(0xde); this.uint(n, 2); } }
  nil() { this.byte(0xc0); }
  bool(b) { this.byte(b ? 0xc3 : 0xc2); }
  int(n) {
    if (n >= 0 && n < 128) this.byte(n);
    else if (n < 0 && n >= -32) this.byte(n & 0xff);
    else if (n >= 0 && n <= 0xffffffff) { this.byte(0xce); this.uint(n, 4); }
    else { this.byte(0xd2); this.uint(n >>> 0, 4); }
  }
  double(d) { const b = Buffer.alloc(8); b.writeDoubleBE(d); this.byte(0xcb); for (const x of b) this.byte(x); }
  text(s) {
    const b = Buffer.from(s, 'utf8');
    if (b.length < 32) this.byte(0xa0 | b.length); else { this.byte(0xda); this.uint(b.length, 2); }
    for (const x of b) this.byte(x);
  }
  // a tagged value: [tag, payload]
  value(tag, write) { this.array(2); this.int(tag); write(this); }
  done() { return Buffer.from(this.bytes); }
}

const T = {
  text: (s) => (w) => w.value(Tag.Text, (x) => x.text(s)),
  int32: (n) => (w) => w.value(Tag.Int32, (x) => x.int(n)),
  byte: (n) => (w) => w.value(Tag.Byte, (x) => x.int(n)),
  bool: (b) => (w) => w.value(Tag.Bool, (x) => x.bool(b)),
  double: (d) => (w) => w.value(Tag.Double, (x) => x.double(d)),
  float: (d) => (w) => w.value(Tag.Float, (x) => x.double(d)),
  floats: (tag, list) => (w) => w.value(tag, (x) => { x.array(list.length); for (const f of list) x.double(f); }),
  dict: () => (w) => w.value(Tag.Dictionary, (x) => x.map(0)),
  objects: (items) => (w) => w.value(Tag.ObjectArray, (x) => { x.array(items.length); for (const i of items) i(x); }),
  nil: () => (w) => w.nil(),
};

function frame(op, fields) {
  const w = new Writer();
  w.array(fields.length + 1);
  w.int(op);
  for (const f of fields) f(w);
  return w.done();
}

/// Reads one MessagePack value (enough of the format for the relay's replies).
function read(buf, at) {
  const b = buf[at.i++];
  const str = (n) => { const s = buf.toString('utf8', at.i, at.i + n); at.i += n; return s; };
  const arr = (n) => { const a = []; for (let k = 0; k < n; ++k) a.push(read(buf, at)); return a; };
  const map = (n) => { const m = {}; for (let k = 0; k < n; ++k) { const key = read(buf, at); m[key] = read(buf, at); } return m; };
  const bin = (n) => { const s = buf.subarray(at.i, at.i + n); at.i += n; return s; };
  const be = (n) => { let v = 0; for (let k = 0; k < n; ++k) v = v * 256 + buf[at.i++]; return v; };
  if (b < 0x80) return b;
  if (b >= 0xe0) return b - 256;
  if ((b & 0xf0) === 0x90) return arr(b & 0x0f);
  if ((b & 0xf0) === 0x80) return map(b & 0x0f);
  if ((b & 0xe0) === 0xa0) return str(b & 0x1f);
  switch (b) {
    case 0xc0: return null;
    case 0xc2: return false;
    case 0xc3: return true;
    case 0xc4: return bin(be(1));
    case 0xc5: return bin(be(2));
    case 0xc6: return bin(be(4));
    case 0xca: { const v = buf.readFloatBE(at.i); at.i += 4; return v; }
    case 0xcb: { const v = buf.readDoubleBE(at.i); at.i += 8; return v; }
    case 0xcc: return be(1);
    case 0xcd: return be(2);
    case 0xce: return be(4);
    case 0xcf: return be(8);
    case 0xd0: { const v = buf.readInt8(at.i); at.i += 1; return v; }
    case 0xd1: { const v = buf.readInt16BE(at.i); at.i += 2; return v; }
    case 0xd2: { const v = buf.readInt32BE(at.i); at.i += 4; return v; }
    case 0xd3: { const v = Number(buf.readBigInt64BE(at.i)); at.i += 8; return v; }
    case 0xd9: return str(be(1));
    case 0xda: return str(be(2));
    case 0xdb: return str(be(4));
    case 0xdc: return arr(be(2));
    case 0xdd: return arr(be(4));
    case 0xde: return map(be(2));
    case 0xdf: return map(be(4));
    default: throw new Error(`unexpected MessagePack byte 0x${b.toString(16)}`);
  }
}

// ---- the players ----

/// A player's stream as the character sync writes it (the benchmark in bench/net sends the same),
/// behind its send time.
function streamValues(seat, stamp) {
  return [stamp, false, true, [1 * seat, 2, 3], [0, 0.7, 0, 0.7], [0.5, 0, 0], true, 0.25, 1, false, 0.5, false];
}

function squadfallStream(values) {
  const [stamp, a, b, pos, rot, vel, c, f1, i1, d, f2, e] = values;
  return T.objects([T.double(stamp), T.bool(a), T.bool(b), T.floats(Tag.Vector3, pos), T.floats(Tag.Quaternion, rot),
    T.floats(Tag.Vector3, vel), T.bool(c), T.float(f1), T.int32(i1), T.bool(d), T.float(f2), T.bool(e)]);
}

/// One player on our relay: hello, create or join, its hero's view, then streams.
class SquadfallPlayer {
  constructor(url, name, onStamp) {
    this.url = url; this.name = name; this.onStamp = onStamp; this.view = 0; this.waiters = [];
  }
  open() {
    return new Promise((resolve, reject) => {
      this.ws = new WebSocket(this.url, { perMessageDeflate: false });
      this.ws.binaryType = 'nodebuffer';
      this.ws.on('open', resolve);
      this.ws.on('error', reject);
      this.ws.on('message', (data) => this.receive(data));
    });
  }
  receive(data) {
    const f = read(data, { i: 0 });
    const op = f[0];
    if (op === Op.StreamUpdate) {
      const values = f[3][1];
      this.onStamp(values[0][1]);
      return;
    }
    for (const w of this.waiters.filter((x) => x.ops.includes(op))) {
      this.waiters.splice(this.waiters.indexOf(w), 1);
      w.resolve(f);
    }
  }
  next(ops) { return new Promise((resolve) => this.waiters.push({ ops, resolve })); }
  send(bytes) { this.ws.send(bytes); }
  async hello() {
    const welcome = this.next([Op.Welcome, Op.Rejected]);
    this.send(frame(Op.Hello, [T.text('bench'), T.text('1'), T.text('eu'), T.text(this.name), T.text(this.name), T.text('')]));
    const f = await welcome;
    if (f[0] !== Op.Welcome) throw new Error(`${this.name} was rejected`);
  }
  async enter(room, create) {
    const joined = this.next([Op.Joined, Op.CreateFailed, Op.JoinFailed]);
    if (create) {
      this.send(frame(Op.CreateRoom, [T.text(room), T.dict(), T.text(''), T.dict(), T.text(this.name)]));
    } else {
      this.send(frame(Op.JoinRoom, [T.text(room), T.text(''), T.dict(), T.text(this.name)]));
    }
    const f = await joined;
    if (f[0] !== Op.Joined) throw new Error(`${this.name} could not enter ${room}`);
    const actor = f[2][1];
    this.view = actor * 1000 + 1;
    this.send(frame(Op.Instantiate, [T.int32(this.view), T.text('Players/Hero'), T.floats(Tag.Vector3, [0, 0, 0]),
      T.floats(Tag.Quaternion, [0, 0, 0, 1]), T.byte(0), T.nil(), T.bool(false)]));
  }
  stream(values) {
    this.send(frame(Op.Stream, [T.int32(this.view), T.byte(0), squadfallStream(values), T.double(values[0])]));
  }
  close() { this.ws.terminate(); }
}

/// One player on the reference relay: its rooms relay every message to the other members.
class ColyseusPlayer {
  constructor(url, name, onStamp) { this.url = url; this.name = name; this.onStamp = onStamp; }
  async enter(roomName, create, perRoom, roomIds) {
    const { Client } = require('colyseus.js');
    this.client = new Client(this.url);
    if (create) {
      this.room = await this.client.create('relay', { maxClients: perRoom });
      roomIds.set(roomName, this.room.roomId);
    } else {
      this.room = await this.client.joinById(roomIds.get(roomName));
    }
    this.room.onMessage('s', (values) => this.onStamp(values[0]));
  }
  stream(values) { this.room.send('s', values); }
  close() { this.room.connection.close(); }
}

// ---- the run ----

function processCpuSeconds(pid) {
  const text = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;  // utime, stime in clock ticks (USER_HZ)
}

function processRssKiB(pid) {
  const match = /VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
  return match ? Number(match[1]) : 0;
}

/// One worker: its share of the rooms (every workers-th from its index), set up, then streaming
/// on the schedule the parent sends; the delays of the stamps inside the window go back to it.
async function runWorker(o) {
  process.on('disconnect', () => process.exit(0));  // the parent is gone
  const delays = [];
  let window = null;
  const onStamp = (stamp) => {
    if (window && stamp >= window.start && stamp < window.end) delays.push(now() - stamp);
  };
  const players = [];
  const roomIds = new Map();
  for (let r = o.worker; r < o.rooms; r += o.workers) {
    for (let p = 0; p < o.perRoom; ++p) {
      const name = `u${r * o.perRoom + p}`;
      players.push({ room: `room-${r}`, seat: p, player: o.target === 'squadfall'
        ? new SquadfallPlayer(o.url, name, onStamp) : new ColyseusPlayer(o.url, name, onStamp) });
    }
  }
  if (o.target === 'squadfall') {
    await Promise.all(players.map(async (x) => { await x.player.open(); await x.player.hello(); }));
  }
  await Promise.all(players.filter((x) => x.seat === 0).map((x) => x.player.enter(x.room, true, o.perRoom, roomIds)));
  await Promise.all(players.filter((x) => x.seat !== 0).map((x) => x.player.enter(x.room, false, o.perRoom, roomIds)));
  const plan = await new Promise((resolve) => {
    process.once('message', resolve);
    process.send({ ready: true });
  });
  window = { start: plan.windowStart, end: plan.windowEnd };

  // every player sends on one shared schedule, so a room's streams reach the relay together
  const period = 1000 / o.hz;
  let tick = 0;
  let sent = 0;
  let stopped = false;
  const runTick = () => {
    if (stopped) return;
    const stamp = now();
    for (const x of players) {
      x.player.stream(streamValues(x.seat, stamp));
      if (stamp >= window.start && stamp < window.end) ++sent;
    }
    ++tick;
    setTimeout(runTick, Math.max(0, plan.begin + tick * period - now()));
  };
  setTimeout(runTick, Math.max(0, plan.begin - now()));
  await new Promise((resolve) => setTimeout(resolve, Math.max(0, window.start - now())));
  const own0 = process.cpuUsage();
  await new Promise((resolve) => setTimeout(resolve, Math.max(0, window.end - now())));
  const own = process.cpuUsage(own0);
  // what is still on its way when the window closes is let arrive, then counted
  await new Promise((resolve) => setTimeout(resolve, 500));
  stopped = true;
  for (const x of players) x.player.close();
  // the parent ends the worker once it has the figures (an exit here could overtake them)
  process.send({ delays, sent, cpuSeconds: (own.user + own.system) / 1e6 });
}

function bounded(promise, ms, what) {
  let timer;
  return Promise.race([promise, new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`${what}: not within ${ms} ms`)), ms); })])
    .finally(() => clearTimeout(timer));
}

async function main() {
  const o = options();
  if (o.worker >= 0) return runWorker(o);
  const args = process.argv.slice(2).filter((_, i, all) => !['--workers', '--worker'].includes(all[i - (i % 2)]));
  const workers = [];
  for (let i = 0; i < o.workers; ++i) {
    const child = fork(__filename, [...args, '--workers', String(o.workers), '--worker', String(i)],
      { stdio: ['ignore', 'ignore', 'inherit', 'ipc'] });
    const next = () => new Promise((resolve, reject) => {
      child.once('message', resolve);
      child.once('exit', (code) => reject(new Error(`worker ${i} ended (${code})`)));
    });
    workers.push({ child, next });
  }
  const stopWorkers = () => { for (const w of workers) w.child.kill('SIGKILL'); };
  process.on('exit', stopWorkers);
  await bounded(Promise.all(workers.map((w) => w.next())), 60000, 'the players did not all enter their rooms');

  const begin = now() + 200;
  const windowStart = begin + o.warmup * 1000;
  const windowEnd = windowStart + o.seconds * 1000;
  const results = workers.map((w) => w.next());
  for (const w of workers) w.child.send({ begin, windowStart, windowEnd });
  await new Promise((resolve) => setTimeout(resolve, Math.max(0, windowStart - now())));
  const cpu0 = processCpuSeconds(o.pid);
  const wall0 = now();
  await new Promise((resolve) => setTimeout(resolve, Math.max(0, windowEnd - now())));
  const wall = (now() - wall0) / 1000;
  const serverCpu = processCpuSeconds(o.pid) - cpu0;
  const rss = processRssKiB(o.pid);
  const figures = await bounded(Promise.all(results), o.seconds * 1000 + 30000, 'the workers did not report');

  let delays = [];
  let sent = 0;
  let loadCpu = 0;
  for (const f of figures) {
    delays = delays.concat(f.delays);
    sent += f.sent;
    loadCpu += f.cpuSeconds;
  }
  delays.sort((a, b) => a - b);
  const at = (q) => (delays.length ? delays[Math.min(delays.length - 1, Math.floor(q * delays.length))] : 0);
  const offered = sent * (o.perRoom - 1);
  const result = {
    target: o.target, rooms: o.rooms, perRoom: o.perRoom, hz: o.hz, seconds: wall, workers: o.workers,
    offered, delivered: delays.length, deliveredShare: offered ? delays.length / offered : 0,
    p50Ms: at(0.5), p99Ms: at(0.99), maxMs: delays.length ? delays[delays.length - 1] : 0,
    serverCpuSeconds: serverCpu, serverCpuUsPerMessage: delays.length ? (serverCpu * 1e6) / delays.length : 0,
    serverCorePercent: (100 * serverCpu) / wall, serverRssKiB: rss,
    loadCorePercent: (100 * loadCpu) / wall,
  };
  process.stdout.write(`${JSON.stringify(result)}\n`);
  process.exit(0);
}

main().catch((error) => {
  process.stderr.write(`relay-load: ${error.stack || error}\n`);
  process.exit(1);
});
