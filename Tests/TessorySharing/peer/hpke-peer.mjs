// An independent HPKE (the npm package @hpke/core) for the interoperation
// tests: DHKEM(P-256, HKDF-SHA256), HKDF-SHA256, AES-256-GCM in base mode.
// Usage (hexadecimal arguments, one JSON line out):
//   node hpke-peer.mjs <mod.js> seal <pkR> <info> <aad> <pt>        -> {"enc","ct"}
//   node hpke-peer.mjs <mod.js> open <skR> <enc> <info> <aad> <ct>  -> {"pt"} or {"refused":true}
//   node hpke-peer.mjs <mod.js> vectors <info>                      -> the fixture
import { pathToFileURL } from "node:url";

const [modulePath, mode, ...rest] = process.argv.slice(2);
const { Aes256Gcm, CipherSuite, DhkemP256HkdfSha256, HkdfSha256 } = await import(pathToFileURL(modulePath).href);
const suite = new CipherSuite({ kem: new DhkemP256HkdfSha256(), kdf: new HkdfSha256(), aead: new Aes256Gcm() });

const bytes = (hex) => Uint8Array.from(Buffer.from(hex, "hex"));
const hex = (buffer) => Buffer.from(new Uint8Array(buffer)).toString("hex");

async function seal(pkR, info, aad, pt) {
  const recipientPublicKey = await suite.kem.deserializePublicKey(bytes(pkR));
  const sender = await suite.createSenderContext({ recipientPublicKey, info: bytes(info) });
  const ct = await sender.seal(bytes(pt), bytes(aad));
  return { enc: hex(sender.enc), ct: hex(ct) };
}

async function open(skR, enc, info, aad, ct) {
  try {
    const recipientKey = await suite.kem.deserializePrivateKey(bytes(skR));
    const recipient = await suite.createRecipientContext({ recipientKey, enc: bytes(enc), info: bytes(info) });
    return { pt: hex(await recipient.open(bytes(ct), bytes(aad))) };
  } catch {
    return { refused: true };
  }
}

async function vectors(info) {
  const pair = await suite.kem.generateKeyPair();
  const skR = hex(await suite.kem.serializePrivateKey(pair.privateKey));
  const pkR = hex(await suite.kem.serializePublicKey(pair.publicKey));
  const aad = Buffer.from("QV aad for the peer vectors").toString("hex");
  const out = { skR, pkR, info, aad, sealed: [], refusals: [] };
  for (const pt of ["", Buffer.from('{"credentials":{"accessToken":"a"}}').toString("hex"), "5a".repeat(1024)]) {
    out.sealed.push({ pt, ...(await seal(pkR, info, aad, pt)) });
  }
  const { enc, ct } = out.sealed[1];
  const flippedTag = ct.slice(0, -2) + (parseInt(ct.slice(-2), 16) ^ 1).toString(16).padStart(2, "0");
  const offCurve = enc.slice(0, -2) + (parseInt(enc.slice(-2), 16) ^ 1).toString(16).padStart(2, "0");
  const flippedBody = (parseInt(ct.slice(0, 2), 16) ^ 0x80).toString(16).padStart(2, "0") + ct.slice(2);
  const candidates = [
    { name: "a flipped tag", enc, aad, ct: flippedTag },
    { name: "wrong associated data", enc, aad: aad + "00", ct },
    { name: "an enc off the curve", enc: offCurve, aad, ct },
    { name: "a flipped ciphertext byte", enc, aad, ct: flippedBody },
    { name: "a shortened ciphertext", enc, aad, ct: ct.slice(0, 30) },
    { name: "another info", enc, aad, ct, info: info + "00" },
  ];
  for (const candidate of candidates) {
    const result = await open(skR, candidate.enc, candidate.info ?? info, candidate.aad, candidate.ct);
    if (!result.refused) throw new Error("the peer opened " + candidate.name);
    out.refusals.push(candidate);
  }
  return out;
}

const result = mode === "seal" ? await seal(...rest) : mode === "open" ? await open(...rest) : await vectors(rest[0]);
process.stdout.write(JSON.stringify(result) + "\n");
