#!/usr/bin/env bash
# Writes tests/vectors/envelope.json: golden vectors of the text cipher and the "Data" envelope,
# made only with standard tools (sha256sum, openssl enc, base64, jq), never with our own code, so
# the client's and the server's tests check our codec against an independent implementation.
# Run it again only to add vectors; the committed file is the reference.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out="$here/envelope.json"

key_text='squadfall-golden-vectors-key-01'
other_key_text='another-server-key'
iv_hex=00000000000000000000000000000000
key_hex=$(printf '%s' "$key_text" | sha256sum | cut -d' ' -f1)
other_key_hex=$(printf '%s' "$other_key_text" | sha256sum | cut -d' ' -f1)

# Base64 of AES-256-CBC (PKCS7) of the exact bytes given, under the key in hex ($2).
encrypt() { printf '%s' "$1" | openssl enc -aes-256-cbc -K "$2" -iv "$iv_hex" | base64 -w0; }
# Succeeds when the Base64 cipher text decrypts under the golden key with valid padding.
decrypts() { printf '%s' "$1" | base64 -d | openssl enc -d -aes-256-cbc -K "$key_hex" -iv "$iv_hex" \
  >/dev/null 2>&1; }

# Plain texts: empty (one padding block), a preference entry name, exactly one block (a whole
# padding block follows), accented Latin text, an astral character, several blocks.
plain_texts=(
  ''
  '_Int_isLogin'
  'sixteen bytes!!!'
  'José Müller, Ñandú'
  'Zoë 💬 ¡Hola!'
  '{"UserId":"1234","DeviceId":"Pixel 7_abc123","AppVersion":"1.4.12"}'
)

# Payloads as compact JSON text, keys in the order they are sent.
payloads=(
  '{}'
  '{"UserId":"1234","DeviceId":"Pixel 7_abc123"}'
  '{"PlayerName":"Zoë Ångström","Message":"¡Hola, señor! 💬","Coins":1500,"Ratio":0.25,"IsBot":false,"Tags":["é",null]}'
  '{"StatusCode":200,"Message":"Succès","Content":{"RoomId":"r-77","Players":[{"Name":"Léa"}]}}'
)

texts_json=$(for t in "${plain_texts[@]}"; do
  jq -cn --arg plain "$t" --arg cipher "$(encrypt "$t" "$key_hex")" '{plain: $plain, cipher: $cipher}'
done | jq -cs .)

envelopes_json=$(for p in "${payloads[@]}"; do
  ascii=$(printf '%s' "$p" | jq -c -a .)
  jq -cn --arg payload "$p" --arg ascii "$ascii" \
    --arg web_plain "$(jq -cn --arg d "$p" '{Data: $d}')" \
    --arg socket_plain "{\"Data\":$p}" \
    --arg encrypted "{\"Data\":\"$(encrypt "$p" "$key_hex")\"}" \
    --arg encrypted_ascii "{\"Data\":\"$(encrypt "$ascii" "$key_hex")\"}" \
    '{payload: $payload, payload_ascii: $ascii, web_plain: $web_plain, socket_plain: $socket_plain,
      encrypted: $encrypted, encrypted_ascii: $encrypted_ascii}'
done | jq -cs .)

# "Data" texts that must not decrypt under the golden key.
bad_padding=$(printf 'AAAAAAAAAAAAAAAA' | openssl enc -aes-256-cbc -nopad -K "$key_hex" -iv "$iv_hex" \
  | base64 -w0)
other_key=$(encrypt '{"StatusCode":200}' "$other_key_hex")
short_block=$(printf '0123456789abcde' | base64 -w0)
for bad in "$bad_padding" "$other_key" "$short_block"; do
  if decrypts "$bad"; then echo "vector unexpectedly decrypts: $bad" >&2; exit 1; fi
done
undecipherable_json=$(jq -cn --arg bad_padding "$bad_padding" --arg other_key "$other_key" \
  --arg short_block "$short_block" '[
    {name: "not Base64", data: "this is not base64!"},
    {name: "Base64 with bad padding characters", data: "QUJD="},
    {name: "one block too short", data: $short_block},
    {name: "block whose padding is invalid", data: $bad_padding},
    {name: "cipher text of another key", data: $other_key}
  ]')
not_json=$(encrypt 'not json {' "$key_hex")
empty_text=$(encrypt '' "$key_hex")

jq -n --arg key_text "$key_text" --arg key_hex "$key_hex" --arg iv_hex "$iv_hex" \
  --argjson texts "$texts_json" --argjson envelopes "$envelopes_json" \
  --argjson undecipherable "$undecipherable_json" --arg not_json "$not_json" \
  --arg empty_text "$empty_text" '{
  comment: [
    "Golden vectors of the text cipher and the \"Data\" envelope, written by tests/vectors/make-envelope-vectors.sh with standard tools only:",
    "key_sha256_hex = sha256sum of the UTF-8 bytes of key_text; the cipher is AES-256-CBC with PKCS7 padding and the all-zero IV iv_hex;",
    "cipher = base64 -w0 of (printf %s PLAIN | openssl enc -aes-256-cbc -K key_sha256_hex -iv iv_hex).",
    "Envelopes are JSON texts: web_plain = {\"Data\": the payload text as a JSON string} (jq); socket_plain = {\"Data\": the payload object};",
    "encrypted (web and socket alike) = {\"Data\": cipher of the payload text}; encrypted_ascii = the same for payload_ascii (jq -c -a: non-ASCII as \\u escapes, as the server writes).",
    "undecipherable: Data texts that must not decrypt under this key (checked with openssl); not_json decrypts to the text \"not json {\"; empty_text decrypts to the empty text."
  ],
  key_text: $key_text,
  key_sha256_hex: $key_hex,
  iv_hex: $iv_hex,
  texts: $texts,
  envelopes: $envelopes,
  undecipherable: $undecipherable,
  not_json: $not_json,
  empty_text: $empty_text
}' >"$out"
echo "wrote $out"
