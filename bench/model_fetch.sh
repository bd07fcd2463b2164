#!/usr/bin/env bash
# Times a verified model download as a user meets it: `vemo_model_fetch` fetching a 1 GiB speech
# model from an HTTPS server on 127.0.0.1 into the models folder (stream to ".part", size check,
# SHA-256 pass, rename) against `curl -o` followed by `sha256sum` on the same server and file.
# Goals: wall time at most 1.1x; peak memory at most 8 MiB above the tool's own at start (its
# peak when it only prints its usage).
# The server is `openssl s_server -WWW` with a certificate made here; both sides read the same
# file from it one connection at a time. Runs each side once untimed (warm caches), then once
# timed: the machine may be shared, compare the load averages printed before and after.
# Uses only openssl, curl, sha256sum, /usr/bin/time, awk and the vemo build.
# Usage: bench/model_fetch.sh   (MIB=1024 changes the size)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VEMO_BUILD_DIR:-$root/build}"
tool="$build/tests/tools/vemo_model_fetch"
mib="${MIB:-1024}"
for needed in openssl curl sha256sum /usr/bin/time awk; do
  command -v "$needed" >/dev/null || { echo "bench: $needed is needed" >&2; exit 1; }
done
if [ ! -x "$tool" ]; then
  VEMO_BUILD_DIR="$build" "$root/scripts/build.sh"
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/vemo-fetch-bench-XXXXXX")"
server=""
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
calc() { awk "BEGIN { print $* }"; }

# An authority and a certificate for "localhost" signed by it.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=vemo bench CA" \
  -keyout "$work/ca.key" -out "$work/ca.pem" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" \
  -keyout "$work/server.key" -out "$work/server.csr" 2>/dev/null
printf 'subjectAltName=DNS:localhost\n' > "$work/ext.cnf"
openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" \
  -CAcreateserial -days 2 -extfile "$work/ext.cnf" -out "$work/server.pem" 2>/dev/null

hub="$work/hub"
file_dir="$hub/bench/whisper.cpp/resolve/main"
mkdir -p "$file_dir"
head -c "$((mib * 1048576))" /dev/urandom > "$file_dir/ggml-bench.bin"
size="$(stat -c %s "$file_dir/ggml-bench.bin")"
digest="$(sha256sum "$file_dir/ggml-bench.bin" | awk '{print $1}')"
printf 'speech\tbench\tggml-bench.bin\t%s\t%s\tbench/whisper.cpp\n' "$size" "$digest" \
  > "$work/catalogue.tsv"

port=$((20000 + RANDOM % 20000))
(cd "$hub" && exec openssl s_server -quiet -accept "127.0.0.1:$port" -cert "$work/server.pem" \
  -key "$work/server.key" -WWW -http_server_binmode) >/dev/null 2>&1 &
server=$!
for _ in $(seq 50); do
  curl -s -o /dev/null --cacert "$work/ca.pem" "https://localhost:$port/bench/none" && break
  sleep 0.1
done
url="https://localhost:$port"
path="/bench/whisper.cpp/resolve/main/ggml-bench.bin"

reference() {
  rm -f "$work/curl.bin"
  curl -s --fail --cacert "$work/ca.pem" -o "$work/curl.bin" "$url$path"
  sha256sum "$work/curl.bin" > /dev/null
}
fetch() {
  rm -rf "$work/data"
  XDG_DATA_HOME="$work/data" "$tool" --hub "$url" --ca "$work/ca.pem" \
    --catalogue "$work/catalogue.tsv" speech bench 2>/dev/null
}
export -f reference fetch
export work url path tool

timed() { # label command -> "wall seconds" "peak KiB" in $work/<label>.time
  /usr/bin/time -f '%e %M' -o "$work/$1.time" bash -c "$2"
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
reference
fetch
timed reference reference
timed fetch fetch
[ "$(stat -c %s "$work/data/vemo/models/ggml-bench.bin")" = "$size" ] ||
  { echo "bench: the fetched model is missing" >&2; exit 1; }
/usr/bin/time -f '%e %M' -o "$work/start.time" "$tool" 2>/dev/null || true
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"

read -r ref_wall ref_peak < <(tail -n 1 "$work/reference.time")
read -r fetch_wall fetch_peak < <(tail -n 1 "$work/fetch.time")
read -r _ start_peak < <(tail -n 1 "$work/start.time")
echo "file: $mib MiB from $url (openssl s_server)"
echo "curl -o + sha256sum: ${ref_wall} s"
echo "vemo_model_fetch:    ${fetch_wall} s, peak $((fetch_peak / 1024)) MiB (at start $((start_peak / 1024)) MiB)"
echo "wall ratio: $(calc "$fetch_wall / $ref_wall") (goal <= 1.1)"
echo "memory above start: $(calc "($fetch_peak - $start_peak) / 1024") MiB (goal <= 8)"
