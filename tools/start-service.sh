#!/usr/bin/env bash
# Starts the local upload service (build/server/vidlark-server) in the
# background when the program's service address is on this machine and
# nothing answers there yet. Its videos and log live in the user's data
# folder. A remote service address is left alone.
set -eu
cd "$(dirname "$0")/.."

conf="${XDG_CONFIG_HOME:-$HOME/.config}/vidlark.org/Vidlark.conf"
url="http://127.0.0.1:8470"
if [ -f "$conf" ]; then
  # QSettings writes the key's blank as %20.
  saved=$(sed -n 's/^Service%20URL=//p' "$conf" | head -n 1)
  [ -n "$saved" ] && url="$saved"
fi

hostport=${url#*://}
hostport=${hostport%%/*}
case "$url" in https://*) default_port=443 ;; *) default_port=80 ;; esac
case "$hostport" in
  \[*\]:*) host=${hostport%%]*}; host=${host#[}; port=${hostport##*]:} ;;
  \[*\]) host=${hostport#[}; host=${host%]}; port=$default_port ;;
  *:*) host=${hostport%:*}; port=${hostport##*:} ;;
  *) host=$hostport; port=$default_port ;;
esac
case "$host" in
  127.0.0.1 | localhost | ::1) ;;
  *) exit 0 ;;  # someone else's service
esac
[ "$host" = localhost ] && host=127.0.0.1
case "$url" in
  https://*) echo "The local service address $url asks for TLS: start vidlark-server with --tls-cert and --tls-key yourself." >&2; exit 0 ;;
esac

answers() { (exec 3<>"/dev/tcp/$host/$port") 2>/dev/null; }
answers && exit 0

data="${XDG_DATA_HOME:-$HOME/.local/share}/vidlark-server"
mkdir -p "$data"
listen="$host:$port"
case "$host" in *:*) listen="[$host]:$port" ;; esac
nohup ./build/server/vidlark-server --listen "$listen" --data "$data" >>"$data/server.log" 2>&1 </dev/null &
for _ in $(seq 50); do
  answers && { echo "Upload service started on $url (videos in $data, log in $data/server.log)."; exit 0; }
  kill -0 $! 2>/dev/null || break
  sleep 0.1
done
echo "The upload service did not start; see $data/server.log." >&2
exit 1
