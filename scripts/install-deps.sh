#!/usr/bin/env bash
# Installs every Debian package that building, testing and running the launcher needs.
# When every one of them is installed already it does nothing at all: no apt,
# no network, no root.
set -euo pipefail

packages=(
  # toolchain and tests
  build-essential cmake pkg-config g++ clang libclang-rt-14-dev googletest libgtest-dev libgmock-dev
  # the launcher's libraries
  libwebkit2gtk-4.1-dev libgtk-3-dev libcurl4-openssl-dev libssl-dev libzip-dev
  nlohmann-json3-dev libbrotli-dev brotli libicu-dev zlib1g-dev
  # the demo game runner of scripts/run.sh
  libjson-glib-dev
  # the PDF guide, made at build time
  libcairo2-dev libpango1.0-dev fonts-liberation2 fonts-dejavu-core
  # the page's symbols beyond what DejaVu and Liberation draw (the "ⓘ" of the help button)
  fonts-symbola
  # the front end's pictures, drawn by tools/front_end_art (run by hand)
  libgdk-pixbuf-2.0-dev
  # test and benchmark tools
  python3 openssl zip unzip xvfb xauth x11-utils xdotool libgl1-mesa-dri
  poppler-utils libarchive-tools nginx-light iproute2 curl
  # drives the launcher's window in the window tests
  webkit2gtk-driver
  # the desktop entry, its icon theme and the .deb, and their checks
  desktop-file-utils appstream hicolor-icon-theme dpkg-dev
)

# A package counts as present when dpkg reports it installed for at least one
# architecture (dpkg-query prints one line per installed architecture).
missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${db:Status-Status}\n' "$package" 2>/dev/null | grep -qx installed; then
    missing+=("$package")
  fi
done
if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi
echo "install-deps: installing ${missing[*]}"

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
