// The PLC of an 'Asuan' line behind an OPC UA server (node-opcua), for the tests of
// libWTClient: the same tags and handshake as `linesim plc`, each tag a string NodeId
// of the server's own namespace.
//
//   node ua-server.js --port N --pki DIR [--user NAME:PASSWORD] [--secure-only]
//                     [--dtr TAG] [--dsr TAG] [--data BASE] [--max-sessions N]
//                     [--session-timeout MS]  (the most it grants a session)
//                     [--anonymous-read-only]  (with --user: anonymous logins too, but they cannot write)
//                     [--extra-tags N] [--max-continuation-points N]
//                     [--namespace-before URI]  (registered ahead of the PLC's, with decoys of
//                                                the handshake tags under the same names)
//                     [--no-subscriptions]  (as a nano-profile PLC: CreateSubscription unsupported)
//                     [--refuse-subscriptions STATUS]  (CreateSubscription answered with that status name)
//                     [--sampling MS]  (the tags' minimum sampling interval; 100 unless given)
//                     [--offer-delay MS]  (as a PLC's scan and its server's poll: the next box is
//                                          offered MS after the station's handshake "1", not at once)
//                     [--policy NAME --mode Sign|SignAndEncrypt]  (only that endpoint; without it
//                                                                only None, or with --all-policies
//                                                                every one node-opcua has)
//                     [--cert FILE --key FILE]  (the server's certificate, else one it makes)
//                     [--strict]  (client certificates not in its trusted folder are refused)
//
// stdin, one command a line:  box LINE | set TAG VALUE | get TAG | writes | clear
//   | cut (drops every client connection, keeping the sessions) | sessions
//   | close-sessions (ends every session, as a server's administrator may)
//   | abort-read: the answer to the next Read goes out as an abort chunk (MSG, 'A')
//   | reads: "reads R N", the Read requests served so far and the nodes they asked for
//   | publishes: "publishes P", the Publish requests received so far
//   | channels: "channels POLICY:MODE,...", the security of each open channel
//   | tokens: "tokens ALG,...", the encryption algorithm of each user name token received ("-": none),
//     "x509:ALG" for a user certificate with its signature's algorithm
//   | cycles: "cycles MS,MS,...", each box's time from data-ready set to the station's "0"
//   | status TAG NAME: reads of TAG carry that status code (UncertainLastUsableValue, Good, ...)
//   | reset: every tag back at its initial value and good, no box queued or offered, no
//     write recorded, failed or held (the server as it started, its sessions kept)
//   | hold-write TAG MS: the next write of TAG is taken and answered MS later
//   | fail-write TAG COUNT MODE: the next COUNT writes of TAG fail; MODE bad (answered
//     BadCommunicationError), lost (answered Good, not kept) or cut (kept, but the
//     connection drops before the answer)
// stdout: "ready PORT" once listening, then one line per event or answer.
"use strict";
const net = require("net");
const path = require("path");
const readline = require("readline");
const { OPCUAServer } = require("node-opcua-server");
const { MessageSecurityMode } = require("node-opcua-service-secure-channel");
const { SecurityPolicy } = require("node-opcua-secure-channel");
const { UserTokenType, UserTokenPolicy } = require("node-opcua-service-endpoints");
const { Variant, DataType } = require("node-opcua-variant");
const { StatusCodes } = require("node-opcua-status-code");
const { DataValue } = require("node-opcua-data-value");
const { ServiceFault, AnonymousIdentityToken } = require("node-opcua-types");
const { OPCUACertificateManager } = require("node-opcua-certificate-manager");
const { nodesets } = require("node-opcua-nodesets");

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  return i >= 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}

const port = Number(option("--port", "4840"));
const pki = option("--pki", path.join(__dirname, "pki"));
const user = option("--user", "");
const secureOnly = process.argv.includes("--secure-only");
const tagDtr = option("--dtr", "Linha01.PLC.DTR");
const tagDsr = option("--dsr", "Linha01.PLC.DSR");
const tagDados = option("--data", "Linha01.PLC.Dados");
const maxSessions = Number(option("--max-sessions", "0"));
const sessionTimeout = Number(option("--session-timeout", "0"));
const anonymousReadOnly = process.argv.includes("--anonymous-read-only");
const namespaceBefore = option("--namespace-before", "");
const extraTags = Number(option("--extra-tags", "0"));
const maxContinuationPoints = Number(option("--max-continuation-points", "0"));
const noSubscriptions = process.argv.includes("--no-subscriptions");
const refuseSubscriptions = option("--refuse-subscriptions", noSubscriptions ? "BadServiceUnsupported" : "");
const sampling = Number(option("--sampling", "100"));
const offerDelay = Number(option("--offer-delay", "0"));
const policy = option("--policy", "");
const mode = option("--mode", "");
const certificateFile = option("--cert", "");
const privateKeyFile = option("--key", "");
const strict = process.argv.includes("--strict");

const say = (text) => process.stdout.write(text + "\n");

const tags = new Map();  // name -> { type, value }
const initial = new Map();  // name -> the value the tag starts with
const queue = [];
const writes = [];
const failures = new Map();  // tag -> { count, mode }
const holds = new Map();  // tag -> ms
let cutConnections = () => 0;
let abortRead = false;
let readRequests = 0;
let readNodes = 0;
let publishRequests = 0;
const userTokenAlgorithms = [];

// node-opcua never aborts a response; the next Read answer is turned into an abort chunk
// on its way out, keeping its channel, token, sequence number and request id.
const socketWrite = net.Socket.prototype.write;
net.Socket.prototype.write = function (data, ...rest) {
  const readResponse = Buffer.from([0x01, 0x00, 0x7a, 0x02]);  // encoding id 634
  if (abortRead && Buffer.isBuffer(data) && data.length > 28 && data.toString("latin1", 0, 4) === "MSGF" &&
      data.subarray(24, 28).equals(readResponse)) {
    abortRead = false;
    const reason = Buffer.from("resposta abortada pelo teste");
    const body = Buffer.alloc(8);
    body.writeUInt32LE(StatusCodes.BadResponseTooLarge.value, 0);
    body.writeInt32LE(reason.length, 4);
    data = Buffer.concat([data.subarray(0, 24), body, reason]);
    data.write("A", 3, "latin1");
    data.writeUInt32LE(data.length, 4);
  }
  return socketWrite.call(this, data, ...rest);
};
let offered = false;
let offeredAt = 0n;
const cycles = [];

function offer() {
  if (offered || queue.length === 0 || tags.get(tagDsr).value !== 1) return;
  const line = queue[0];
  // Positions past the line's end are empty, as on the tag server: no character.
  for (let i = 0; i < 32; ++i) tags.get(`${tagDados}[${i}]`).value = i < line.length ? line.charCodeAt(i) : null;
  tags.get(tagDtr).value = 1;
  offered = true;
  offeredAt = process.hrtime.bigint();
  say(`offered ${line}`);
}

function written(name, value) {
  writes.push(`${name}=${value}`);
  if (name !== tagDsr) return;
  if (value === 0 && offered) {
    offered = false;
    cycles.push(Number(process.hrtime.bigint() - offeredAt) / 1e6);
    tags.get(tagDtr).value = 0;
    say(`taken ${queue.shift()}`);
  } else if (value === 1) {
    if (offerDelay > 0) setTimeout(offer, offerDelay);
    else offer();
  }
}

async function main() {
  const serverCertificateManager = new OPCUACertificateManager({ rootFolder: path.join(pki, "server"), automaticallyAcceptUnknownCertificate: !strict });
  const userCertificateManager = new OPCUACertificateManager({ rootFolder: path.join(pki, "user"), automaticallyAcceptUnknownCertificate: true });
  const options = {
    port,
    hostname: "127.0.0.1",
    nodeset_filename: [nodesets.standard],
    serverCertificateManager,
    userCertificateManager,
    allowAnonymous: !user || anonymousReadOnly,
    serverInfo: { applicationUri: "urn:producao_automatica:test-plc" },
  };
  if (certificateFile) {
    options.certificateFile = certificateFile;
    options.privateKeyFile = privateKeyFile;
  }
  options.serverCapabilities = {};
  if (maxSessions) options.serverCapabilities.maxSessions = maxSessions;
  if (maxContinuationPoints) options.serverCapabilities.maxBrowseContinuationPoints = maxContinuationPoints;
  if (secureOnly) {
    options.securityModes = [MessageSecurityMode.SignAndEncrypt];
    options.securityPolicies = [SecurityPolicy.Basic256Sha256];
  }
  if (policy) {
    options.securityModes = [MessageSecurityMode[mode]];
    options.securityPolicies = [SecurityPolicy[policy]];
  } else if (!secureOnly && !process.argv.includes("--all-policies")) {
    // A PLC of the kind most lines have: unsecured only.
    options.securityModes = [MessageSecurityMode.None];
    options.securityPolicies = [SecurityPolicy.None];
  }
  if (user) {
    const [name, password] = user.split(":");
    options.userManager = { isValidUser: (u, p) => u === name && p === password };
  }
  const server = new OPCUAServer(options);
  await server.initialize();
  const read = server._on_ReadRequest.bind(server);
  server._on_ReadRequest = (message, channel) => {
    readRequests += 1;
    readNodes += (message.request.nodesToRead || []).length;
    return read(message, channel);
  };
  const activate = server._on_ActivateSessionRequest.bind(server);
  server._on_ActivateSessionRequest = (message, channel) => {
    const token = message.request.userIdentityToken;
    if (token && token.userName !== undefined) userTokenAlgorithms.push(token.encryptionAlgorithm || "-");
    if (token && token.certificateData) userTokenAlgorithms.push(`x509:${message.request.userTokenSignature.algorithm}`);
    return activate(message, channel);
  };
  const publish = server._on_PublishRequest.bind(server);
  server._on_PublishRequest = (message, channel) => {
    publishRequests += 1;
    return publish(message, channel);
  };
  if (refuseSubscriptions) {
    server._on_CreateSubscriptionRequest = (message, channel) => {
      const fault = new ServiceFault({ responseHeader: { serviceResult: StatusCodes[refuseSubscriptions] } });
      return channel.send_response("MSG", fault, message);
    };
  }
  const writeRequest = server._on_WriteRequest.bind(server);
  server._on_WriteRequest = (message, channel) => {
    const held = (message.request.nodesToWrite || [])
      .map((w) => (typeof w.nodeId.value === "string" ? holds.get(w.nodeId.value) : undefined))
      .find((ms) => ms !== undefined);
    if (held === undefined) return writeRequest(message, channel);
    for (const w of message.request.nodesToWrite) holds.delete(w.nodeId.value);
    say(`held-write ${held}`);
    setTimeout(() => writeRequest(message, channel), held);
  };
  if (anonymousReadOnly) {
    const write = server._on_WriteRequest.bind(server);
    server._on_WriteRequest = (message, channel) => {
      const session = server.getSession(message.request.requestHeader.authenticationToken);
      if (session && session.userIdentityToken instanceof AnonymousIdentityToken) {
        const fault = new ServiceFault({ responseHeader: { serviceResult: StatusCodes.BadUserAccessDenied } });
        return channel.send_response("MSG", fault, message);
      }
      return write(message, channel);
    };
  }
  if (sessionTimeout) {
    // This version has no setting for it: the request is revised before the server sees it.
    const create = server._on_CreateSessionRequest.bind(server);
    server._on_CreateSessionRequest = (message, channel) => {
      message.request.requestedSessionTimeout = Math.min(message.request.requestedSessionTimeout, sessionTimeout);
      return create(message, channel);
    };
  }

  const addressSpace = server.engine.addressSpace;
  if (namespaceBefore) {
    // A server restarted after a project download may register its namespaces in another order.
    const other = addressSpace.registerNamespace(namespaceBefore);
    const folder = other.addObject({ organizedBy: addressSpace.rootFolder.objects, browseName: "Outro", nodeId: "s=Outro" });
    for (const name of [tagDtr, tagDsr])
      other.addVariable({ componentOf: folder, browseName: name, nodeId: `s=${name}`, dataType: "Int16",
                          accessLevel: "CurrentRead | CurrentWrite", userAccessLevel: "CurrentRead | CurrentWrite",
                          value: new Variant({ dataType: DataType.Int16, value: 99 }) });
  }
  const ns = addressSpace.registerNamespace("urn:producao_automatica:plc");
  const device = ns.addObject({ organizedBy: addressSpace.rootFolder.objects, browseName: "Linha01", nodeId: "s=Linha01" });
  const variable = (name, dataType, value) => {
    tags.set(name, { dataType, value });
    initial.set(name, value);
    ns.addVariable({
      componentOf: device,
      browseName: name,
      nodeId: `s=${name}`,
      dataType,
      minimumSamplingInterval: sampling,
      accessLevel: "CurrentRead | CurrentWrite",
      userAccessLevel: "CurrentRead | CurrentWrite",
      value: {
        timestamped_get: () => {
          const { value, status } = tags.get(name);
          const variant = value === null ? new Variant({ dataType: DataType.Null }) : new Variant({ dataType: DataType[dataType], value });
          const now = new Date();
          return new DataValue({ value: variant, statusCode: status || StatusCodes.Good, sourceTimestamp: now, serverTimestamp: now });
        },
        set: (variant) => {
          const failure = failures.get(name);
          if (failure && failure.count > 0) {
            failure.count -= 1;
            if (failure.mode === "bad") return StatusCodes.BadCommunicationError;
            if (failure.mode === "lost") return StatusCodes.Good;
            cutConnections();
          }
          tags.get(name).value = variant.value;
          written(name, typeof variant.value === "boolean" ? Number(variant.value) : variant.value);
          return StatusCodes.Good;
        },
      },
    });
  };
  variable(tagDtr, "Int16", 0);
  variable(tagDsr, "Int16", 0);
  for (let i = 0; i < 32; ++i) variable(`${tagDados}[${i}]`, "Int16", 0);
  // Types a PLC also offers, for the conversions of written text.
  variable("Teste.Booleano", "Boolean", false);
  variable("Teste.Real", "Double", 0);
  variable("Teste.Texto", "String", "");
  for (let i = 0; i < extraTags; ++i) variable(`Extra.${i}`, "Int16", 0);

  if (user) {
    // A PLC's server that takes the password in the clear on an unsecured channel (the
    // option for it is not passed on to the endpoints by this version).
    for (const endpoint of server.endpoints)
      for (const description of endpoint.endpointDescriptions())
        if (description.securityMode === MessageSecurityMode.None)
          description.userIdentityTokens.unshift(new UserTokenPolicy({ policyId: "username_unsecure", tokenType: UserTokenType.UserName,
                                                                       issuedTokenType: null, issuerEndpointUrl: null, securityPolicyUri: null }));
  }
  cutConnections = () => {
    const channels = server.endpoints.flatMap((endpoint) => endpoint.getChannels());
    for (const channel of channels) channel.abruptlyInterrupt();
    return channels.length;
  };
  await server.start();
  say(`ready ${server.endpoints[0].port}`);

  readline.createInterface({ input: process.stdin }).on("line", (line) => {
    const [command, ...rest] = line.split(" ");
    if (command === "box") {
      queue.push(rest.join(" "));
      offer();
    } else if (command === "set") {
      const tag = tags.get(rest[0]);
      if (tag) tag.value = tag.dataType === "String" ? rest.slice(1).join(" ") : Number(rest[1]);
    } else if (command === "get") {
      const tag = tags.get(rest[0]);
      say(`value ${tag ? tag.value : ""}`);
    } else if (command === "writes") {
      say(`writes ${writes.join(",")}`);
    } else if (command === "clear") {
      writes.length = 0;
    } else if (command === "cut") {
      say(`cut ${cutConnections()}`);
    } else if (command === "cycles") {
      say(`cycles ${cycles.map((c) => c.toFixed(3)).join(",")}`);
    } else if (command === "reads") {
      say(`reads ${readRequests} ${readNodes}`);
    } else if (command === "publishes") {
      say(`publishes ${publishRequests}`);
    } else if (command === "channels") {
      const channels = server.endpoints.flatMap((endpoint) => endpoint.getChannels());
      say(`channels ${channels.map((c) => `${c.securityPolicy.split("#")[1]}:${MessageSecurityMode[c.securityMode]}`).join(",")}`);
    } else if (command === "tokens") {
      say(`tokens ${userTokenAlgorithms.join(",")}`);
    } else if (command === "abort-read") {
      abortRead = true;
      say("abort-read on");
    } else if (command === "status") {
      tags.get(rest[0]).status = StatusCodes[rest[1]];
      say(`status ${rest[0]}`);
    } else if (command === "reset") {
      for (const [name, value] of initial) tags.set(name, { dataType: tags.get(name).dataType, value });
      queue.length = 0;
      writes.length = 0;
      failures.clear();
      holds.clear();
      offered = false;
      say("reset done");
    } else if (command === "hold-write") {
      holds.set(rest[0], Number(rest[1]));
      say(`hold-write ${rest[0]}`);
    } else if (command === "fail-write") {
      failures.set(rest[0], { count: Number(rest[1]), mode: rest[2] });
      say(`fail-write ${rest[0]}`);
    } else if (command === "close-sessions") {
      const sessions = Object.values(server.engine._sessions);
      for (const session of sessions) server.engine.closeSession(session.authenticationToken, true, "Forcing");
      say(`close-sessions ${sessions.length}`);
    } else if (command === "sessions") {
      say(`sessions ${server.currentSessionCount}`);
    }
  }).on("close", async () => {
    await server.shutdown(0);
    process.exit(0);
  });
}

main().catch((err) => {
  process.stderr.write(`${err.stack || err}\n`);
  process.exit(1);
});
