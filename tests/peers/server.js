// Reference Socket.IO server for the interop tests and benchmarks.
// Usage: node server.js [port] [pingIntervalMs] [pingTimeoutMs] [tlsKeyFile tlsCertFile]
// Prints "PORT <n>" once listening. WebSocket transport only; HTTPS when given a key and certificate.
"use strict";
const fs = require("fs");
const http = require("http");
const https = require("https");
const { Server } = require("socket.io");

const port = Number(process.argv[2] || 0);
const pingInterval = Number(process.argv[3] || 25000);
const pingTimeout = Number(process.argv[4] || 20000);

const tls = process.argv[5] && process.argv[6];
const httpServer = tls
  ? https.createServer({ key: fs.readFileSync(process.argv[5]), cert: fs.readFileSync(process.argv[6]) })
  : http.createServer();
const io = new Server(httpServer, { transports: ["websocket"], pingInterval, pingTimeout });

io.on("connection", (socket) => {
  socket.emit("welcome", { auth: socket.handshake.auth });
  // Answers with the arguments it got.
  socket.on("echo", (...args) => {
    const ack = typeof args[args.length - 1] === "function" ? args.pop() : null;
    if (ack) ack(...args);
  });
  socket.on("sf:rtt", (ack) => { if (typeof ack === "function") ack(); });
  // Pushes its argument back as an event without acknowledgement.
  socket.on("push", (data, ack) => {
    socket.emit("pushed", data);
    if (typeof ack === "function") ack({ Data: "ok" });
  });
  // Asks the client a question with an acknowledgement, then reports the answer.
  socket.on("ask", (data, ack) => {
    socket.emit("question", data, (...answer) => {
      socket.emit("answered", answer);
    });
    if (typeof ack === "function") ack();
  });
  socket.on("bye", () => socket.disconnect());
});

httpServer.listen(port, "127.0.0.1", () => {
  process.stdout.write(`PORT ${httpServer.address().port}\n`);
});
process.on("SIGTERM", () => process.exit(0));
