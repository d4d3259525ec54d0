// The reference room relay for the relay benchmark: one room type whose every member's message
// goes to the room's other members, nothing else. Listens on 127.0.0.1 at the port given
// (0: any) and prints "PORT <n>" once it accepts connections.
const { Server, Room } = require('@colyseus/core');
const { WebSocketTransport } = require('@colyseus/ws-transport');

class RelayRoom extends Room {
  onCreate(options) {
    this.maxClients = Math.max(1, Math.min(64, Number(options.maxClients) || 10));
    this.autoDispose = true;
    this.onMessage('*', (client, type, message) => {
      this.broadcast(type, message, { except: client });
    });
  }
}

async function main() {
  const transport = new WebSocketTransport({ pingInterval: 0 });
  const server = new Server({ transport, greet: false });
  server.define('relay', RelayRoom);
  await server.listen(Number(process.argv[2] || 0), '127.0.0.1');
  // the framework ends itself on SIGTERM and SIGINT
  process.stdout.write(`PORT ${transport.server.address().port}\n`);
}

main().catch((error) => {
  process.stderr.write(`relay-room: ${error.stack || error}\n`);
  process.exit(1);
});
