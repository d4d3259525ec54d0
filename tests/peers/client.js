// Reference Socket.IO client for the interop tests, driven by JSON lines on standard input.
// Usage: node client.js <url> [authJson]
// Prints one JSON line per happening: {"event": name, "args": [...]}, {"ack": id, "args": [...]}.
// Commands: {"emit": name, "args": [...], "ack": id?}, {"disconnect": true}, {"exit": true}.
// Events the server sends with an acknowledgement are answered with {"echo": args}.
"use strict";
const readline = require("readline");
const { io } = require("socket.io-client");

const url = process.argv[2];
const auth = process.argv[3] ? JSON.parse(process.argv[3]) : undefined;
const socket = io(url, { transports: ["websocket"], reconnection: false, auth });
const print = (obj) => process.stdout.write(JSON.stringify(obj) + "\n");

socket.on("connect", () => print({ event: "connect", args: [socket.id] }));
socket.on("disconnect", (reason) => print({ event: "disconnect", args: [reason] }));
// the refusal's data (a server's {"StatusCode", "Message"}) comes apart from its message
socket.on("connect_error", (err) => print({ event: "connect_error", args: [err.message], data: err.data }));
socket.onAny((name, ...args) => {
  const ack = typeof args[args.length - 1] === "function" ? args.pop() : null;
  print({ event: name, args });
  if (ack) ack({ echo: args });
});

readline.createInterface({ input: process.stdin }).on("line", (line) => {
  let cmd;
  try { cmd = JSON.parse(line); } catch (e) { print({ error: "bad command" }); return; }
  if (cmd.emit !== undefined) {
    const args = cmd.args || [];
    if (cmd.ack !== undefined) {
      socket.timeout(5000).emit(cmd.emit, ...args, (err, ...reply) => {
        print(err ? { ack: cmd.ack, error: err.message } : { ack: cmd.ack, args: reply });
      });
    } else {
      socket.emit(cmd.emit, ...args);
    }
  } else if (cmd.disconnect) {
    socket.disconnect();
  } else if (cmd.exit) {
    process.exit(0);
  }
});
