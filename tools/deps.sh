#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Packages already present are left alone, so a second run is quick.
set -eu
pkgs=(
  # build
  cmake g++ make pkg-config qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools
  qt6-l10n-tools qt6-qpa-plugins libgl-dev
  # media engine
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev
  libxcb1-dev libxcb-shm0-dev libxcb-xfixes0-dev libxcb-randr0-dev libpulse-dev
  libxcb-damage0-dev libxcb-xinput-dev
  # the upload key in the desktop's secret store, and a real one for its tests
  qtkeychain-qt6-dev gnome-keyring libsecret-tools
  # test desktop and file checks
  xvfb x11-utils x11-xserver-utils openbox tint2 xdotool xclip pulseaudio pulseaudio-utils ffmpeg sox
  fonts-liberation procps
  # the trim window's player (Qt Multimedia plays through GStreamer here)
  qt6-multimedia-dev gstreamer1.0-libav gstreamer1.0-plugins-good
  # upload service (vidlark-server), its playback checks and its benchmark
  libboost-dev libsqlite3-dev libssl-dev openssl chromium firefox-esr nginx-light curl
  # the service's PostgreSQL metadata and its private test cluster
  libpq-dev postgresql
  # screen capture on Wayland (portal + PipeWire) and its test stack
  libpipewire-0.3-dev pipewire pipewire-bin wireplumber xdg-desktop-portal dbus libglib2.0-bin
  gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-pipewire python3-dbus python3-gi
  # a real Wayland desktop for the tests (tests/wayland/with-sway.sh)
  sway swaybg grim qt6-wayland
  # the Debian package and its check (tools/check-package.sh)
  dpkg-dev file groff-base desktop-file-utils appstream systemd
  # the README's screenshots (tools/screenshots.sh)
  hsetroot xcompmgr
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}"
fi

# The S3 store's client, and the one-node Ceph cluster its tests start
# (tests/server/ceph-one-node.sh). Without recommends: those pull in the
# cluster's dashboards and Python modules, which the tests never use.
# The private GNOME session of the Wayland tests (tests/wayland/with-gnome.sh):
# the shell, its portal backend, accessibility for answering the portal's
# dialog, GTK for the test windows, wl-clipboard to read the clipboard.
lean=(libcurl4-openssl-dev ceph-mon ceph-osd ceph-mgr radosgw ceph-common uuid-runtime python3
  gnome-shell mutter xdg-desktop-portal-gnome pipewire-pulse dbus-x11 gir1.2-atspi-2.0 at-spi2-core
  gir1.2-gtk-3.0 wl-clipboard fuse3)
leanMissing=()
for p in "${lean[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || leanMissing+=("$p")
done
if [ ${#leanMissing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  [ ${#missing[@]} -gt 0 ] || $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${leanMissing[@]}"
fi
