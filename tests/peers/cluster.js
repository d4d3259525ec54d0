// The reference server as a cluster: N worker processes of server.js sharing one port.
// Usage: node cluster.js workers
// Prints "PORT <n>" once every worker listens; ends its workers when it ends.
"use strict";
const cluster = require("cluster");
const path = require("path");

const workers = Math.max(1, Number(process.argv[2] || 1));
cluster.setupPrimary({ exec: path.join(__dirname, "server.js"), args: ["0"], silent: true });
let listening = 0;
cluster.on("listening", (worker, address) => {
  listening += 1;
  if (listening === workers) process.stdout.write(`PORT ${address.port}\n`);
});
for (let i = 0; i < workers; i += 1) cluster.fork();
const stop = () => {
  for (const id in cluster.workers) cluster.workers[id].kill("SIGKILL");
  process.exit(0);
};
process.on("SIGTERM", stop);
process.on("SIGINT", stop);
