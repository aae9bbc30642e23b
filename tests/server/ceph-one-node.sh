#!/usr/bin/env bash
# A private one-node Ceph cluster with an S3 endpoint (radosgw) on 127.0.0.1,
# for the object-store tests. No systemd, no authentication inside the
# cluster, every file under one temporary folder.
#
#   ceph-one-node.sh start STATE_DIR   starts it; writes STATE_DIR/s3.env
#   ceph-one-node.sh stop STATE_DIR    stops its processes, removes its folder
#
# s3.env holds VIDLARK_S3_ENDPOINT, VIDLARK_S3_ACCESS_KEY and
# VIDLARK_S3_SECRET_KEY as "NAME=value" lines. The keys are test-only values
# made up here; they open nothing but this throw-away cluster.
set -Eeuo pipefail

# Generous: the monitor, the OSD's first mkfs and radosgw's pool creation
# take about 20 s on a quiet 2-core machine, much longer on a busy one.
readonly START_LIMIT_S=240
readonly ACCESS_KEY=VLTESTACCESSKEY
readonly SECRET_KEY=VLtestSecretKey0123456789

cmd=${1:-}
state=${2:-}
if [ -z "$cmd" ] || [ -z "$state" ]; then
  echo "usage: $0 start|stop STATE_DIR" >&2
  exit 2
fi

freePort() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

stopCluster() {
  local d
  d=$(cat "$state/cluster-dir" 2>/dev/null || true)
  [ -n "$d" ] && [ -d "$d" ] || { rm -f "$state/s3.env" "$state/cluster-dir"; return 0; }
  local pids=()
  for f in "$d"/run/*.pid; do
    [ -f "$f" ] && pids+=("$(cat "$f")")
  done
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  # Give them a few seconds to go, then make sure.
  for _ in $(seq 50); do
    local alive=0
    for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && alive=1; done
    [ "$alive" = 0 ] && break
    sleep 0.2
  done
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  rm -rf "$d"
  rm -f "$state/s3.env" "$state/cluster-dir"
}

waitFor() {  # waitFor WHAT COMMAND...
  local what=$1
  shift
  until "$@" >/dev/null 2>&1; do
    if [ $(($(date +%s) - t0)) -gt $START_LIMIT_S ]; then
      echo "ceph-one-node: $what did not come up within $START_LIMIT_S s; logs in $d/log:" >&2
      tail -n 20 "$d"/log/*.log >&2 || true
      return 1
    fi
    sleep 0.5
  done
}

writeConfig() {
  cat >"$d/ceph.conf" <<CONF
[global]
fsid = $fsid
mon host = v2:127.0.0.1:$monPort
mon initial members = a
public addr = 127.0.0.1
auth cluster required = none
auth service required = none
auth client required = none
osd pool default size = 1
osd pool default min size = 1
osd pool default pg num = 8
osd pool default pgp num = 8
osd crush chooseleaf type = 0
mon allow pool size one = true
mon warn on pool no redundancy = false
osd pool default pg autoscale mode = off
run dir = $d/run
log file = $d/log/\$name.log
admin socket = $d/run/\$name.asok
pid file = $d/run/\$name.pid
mon data = $d/\$name
osd data = $d/\$name
keyring = $d/keyring
osd objectstore = bluestore
# A sparse file: only what is written takes room on the disk.
bluestore block path = $d/osd.0/block.file
bluestore block create = true
bluestore block size = 8589934592
osd memory target = 1073741824
bluestore cache autotune = false
bluestore cache size = 134217728
[client.rgw.a]
# Without it radosgw never finishes its first talk with the monitor.
ms mon client mode = crc secure
rgw frontends = beast endpoint=127.0.0.1:$rgwPort
rgw data = $d/rgw
rgw dns name = 127.0.0.1
CONF
}

startCluster() {
  mkdir -p "$state"
  stopCluster
  d=$(mktemp -d /tmp/vidlark-ceph.XXXXXX)
  echo "$d" >"$state/cluster-dir"
  trap 'stopCluster' ERR
  mkdir -p "$d"/{mon.a,osd.0,rgw,run,log}
  fsid=$(uuidgen)
  monPort=$(freePort)
  rgwPort=$(freePort)
  writeConfig
  export CEPH_CONF="$d/ceph.conf"
  t0=$(date +%s)
  ceph-authtool --create-keyring "$d/keyring" --gen-key -n mon. --cap mon 'allow *' >/dev/null
  monmaptool --create --add a "v2:127.0.0.1:$monPort" --fsid "$fsid" "$d/monmap" >/dev/null
  ceph-mon --mkfs -i a --monmap "$d/monmap" --keyring "$d/keyring"
  ceph-mon -i a
  local osdUuid osdId
  osdUuid=$(uuidgen)
  osdId=$(ceph --connect-timeout 60 osd new "$osdUuid")
  ceph-osd -i "$osdId" --mkfs --osd-uuid "$osdUuid" 2>>"$d/log/mkfs.err"
  ceph-osd -i "$osdId"
  waitFor "the OSD" sh -c 'ceph osd stat | grep -q "1 up"'
  radosgw -n client.rgw.a
  waitFor "radosgw" curl -s -o /dev/null "http://127.0.0.1:$rgwPort/"
  radosgw-admin user create --uid=vidlark-test --display-name=vidlark-test \
    --access-key="$ACCESS_KEY" --secret="$SECRET_KEY" >/dev/null
  {
    echo "VIDLARK_S3_ENDPOINT=http://127.0.0.1:$rgwPort"
    echo "VIDLARK_S3_ACCESS_KEY=$ACCESS_KEY"
    echo "VIDLARK_S3_SECRET_KEY=$SECRET_KEY"
  } >"$state/s3.env"
  trap - ERR
  echo "ceph-one-node: S3 on http://127.0.0.1:$rgwPort after $(($(date +%s) - t0)) s"
}

case "$cmd" in
  start) startCluster ;;
  stop) stopCluster ;;
  *) echo "usage: $0 start|stop STATE_DIR" >&2; exit 2 ;;
esac
