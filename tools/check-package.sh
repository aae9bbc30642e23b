#!/usr/bin/env bash
# Builds the Debian package from ./build, installs it as a user would
# (apt-get install ./vidlark_*.deb), checks what it installed, and removes it.
# Whatever happens half way (a failed check, Ctrl+C), every package the check
# added to the machine is purged again on the way out.
set -eu
cd "$(dirname "$0")/.."
root=$PWD
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
apt=($SUDO env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=300)

fail() { echo "check-package: $*" >&2; exit 1; }

if dpkg-query -W -f='${db:Status-Status}' vidlark 2>/dev/null | grep -qv '^not-installed$'; then
  fail "vidlark is already installed here and the check would replace it; remove it first (apt-get purge vidlark)"
fi

# Every package in any state but absent: a half-configured one counts too.
present() { dpkg-query -W -f='${binary:Package} ${db:Status-Status}\n' | awk '$2 != "not-installed" {print $1}' | sort; }

work=$(mktemp -d)
chmod 755 "$work"   # apt reads the package as its own unprivileged user
present >"$work/before"
cleanup() {
  local status=$?
  trap - EXIT INT TERM
  present >"$work/after"
  local added
  added=$(comm -13 "$work/before" "$work/after")
  if [ -n "$added" ]; then
    # shellcheck disable=SC2086
    "${apt[@]}" purge $added >"$work/purge.log" 2>&1 || { cat "$work/purge.log" >&2; status=1; }
  fi
  rm -rf "$work"
  [ "$status" -eq 0 ] && echo "check-package: passed" || echo "check-package: FAILED" >&2
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

echo "check-package: packing"
cmake --build build -j"$(nproc)" --target vidlark vidlark-rec vidlark-trim vidlark-server >/dev/null
(cd build && cpack -G DEB -B "$work/deb" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
debs=("$work"/deb/vidlark_*_amd64.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one vidlark_VERSION_amd64.deb, found: ${debs[*]}"
deb=${debs[0]}

# The libraries come from dpkg-shlibdeps, not from a hand-kept list.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libqt6widgets6 libqt6network6 libavcodec59 libavformat59 libpulse0 libxcb-shm0 libsqlite3-0 libssl3 qt6-qpa-plugins \
  libqt6multimedia6 gstreamer1.0-plugins-good gstreamer1.0-libav; do
  grep -Eq "(^|, )$lib( |,|$)" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

# The package holds exactly these files.
expected=(
  ./usr/bin/vidlark ./usr/bin/vidlark-rec ./usr/bin/vidlark-trim ./usr/bin/vidlark-server ./usr/bin/vidlark-media-worker
  ./usr/share/applications/org.vidlark.Vidlark.desktop
  ./usr/share/metainfo/org.vidlark.Vidlark.metainfo.xml
  ./usr/share/man/man1/vidlark.1 ./usr/share/man/man1/vidlark-rec.1 ./usr/share/man/man1/vidlark-trim.1
  ./usr/share/man/man1/vidlark-server.1
  ./usr/lib/systemd/system/vidlark-server.service ./usr/lib/systemd/user/vidlark-server.service
)
sizes=(16 22 24 32 48 64 128 256)
for s in "${sizes[@]}"; do expected+=("./usr/share/icons/hicolor/${s}x${s}/apps/org.vidlark.Vidlark.png"); done
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort >"$work/files"
printf '%s\n' "${expected[@]}" | sort >"$work/expected"
diff -u "$work/expected" "$work/files" >&2 || fail "the package's files differ from the expected list (- missing, + extra)"

# Manual pages render without warnings (read from the package itself: a
# minimal system may be set to leave /usr/share/man out on installation).
dpkg-deb -x "$deb" "$work/tree"
for page in "$work"/tree/usr/share/man/man1/*.1; do
  warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done

echo "check-package: installing $(basename "$deb")"
(cd "$work/deb" && "${apt[@]}" install "./$(basename "$deb")" >"$work/install.log" 2>&1) \
  || { cat "$work/install.log" >&2; fail "apt-get install failed"; }
dpkg-query -W -f='${db:Status-Status}' vidlark | grep -qx installed || fail "vidlark is not installed after apt-get install"
dpkg-query -L vidlark >"$work/installed"

for exe in vidlark vidlark-rec vidlark-trim vidlark-server; do
  [ -x "/usr/bin/$exe" ] || fail "/usr/bin/$exe is missing"
  if ldd "/usr/bin/$exe" | grep -q 'not found'; then fail "/usr/bin/$exe: $(ldd "/usr/bin/$exe" | grep 'not found')"; fi
done
/usr/bin/vidlark-rec --help | grep -q '^usage: vidlark-rec' || fail "vidlark-rec --help"
{ /usr/bin/vidlark-trim 2>&1 || true; } | grep -q '^usage: vidlark-trim' || fail "vidlark-trim without arguments"
/usr/bin/vidlark-server --help 2>&1 | grep -q '^Usage: vidlark-server' || fail "vidlark-server --help"

desktop-file-validate /usr/share/applications/org.vidlark.Vidlark.desktop || fail "desktop-file-validate"
appstreamcli validate --no-net /usr/share/metainfo/org.vidlark.Vidlark.metainfo.xml >"$work/as.log" 2>&1 \
  || { cat "$work/as.log" >&2; fail "appstreamcli validate"; }
for s in "${sizes[@]}"; do
  icon=/usr/share/icons/hicolor/${s}x${s}/apps/org.vidlark.Vidlark.png
  file -b "$icon" | grep -q "^PNG image data, $s x $s," || fail "$icon: $(file -b "$icon")"
done

# The units as systemd reads them (manual pages are checked above).
systemd-analyze verify --man=no /usr/lib/systemd/system/vidlark-server.service >"$work/sys.log" 2>&1 \
  || { cat "$work/sys.log" >&2; fail "systemd-analyze verify (system unit)"; }
mkdir -m 700 "$work/run"
XDG_RUNTIME_DIR="$work/run" systemd-analyze --user verify --man=no /usr/lib/systemd/user/vidlark-server.service \
  >"$work/user.log" 2>&1 || { cat "$work/user.log" >&2; fail "systemd-analyze verify (user unit)"; }

echo "check-package: removing"
"${apt[@]}" purge vidlark >"$work/remove.log" 2>&1 || { cat "$work/remove.log" >&2; fail "apt-get purge vidlark"; }
dpkg-query -W -f='${db:Status-Status}' vidlark 2>/dev/null | grep -qv '^not-installed$' && fail "vidlark is still known to dpkg after purging"
while read -r path; do
  [ -d "$path" ] && continue
  if [ -e "$path" ] || [ -L "$path" ]; then fail "$path is left behind after removal"; fi
done <"$work/installed"
cd "$root"
