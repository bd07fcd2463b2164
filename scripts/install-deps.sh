#!/usr/bin/env bash
# Installs every Debian package vemo needs to build and test. The only place that lists them.
# A no-op when everything is present; uses sudo when not run as root.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  # the check that the includes keep to the module table
  python3
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev libavfilter-dev
  libfmt-dev libgtest-dev googletest
  ffmpeg fonts-dejavu-core
  # tests: a second reader of written media besides ffprobe
  mediainfo
  # desktop program: Qt 6 (widgets, sound, image formats), HTTPS, fonts
  qt6-base-dev qt6-multimedia-dev libqt6opengl6-dev libgl-dev libegl-dev libxkbcommon-dev
  qt6-image-formats-plugins qt6-qpa-plugins qt6-translations-l10n
  libcurl4-openssl-dev libfontconfig-dev ca-certificates
  fonts-liberation2 fonts-noto-core fonts-noto-cjk
  # tests: certificates for a loopback HTTPS server, a sound server with a null sink, a display
  openssl libssl-dev pulseaudio pulseaudio-utils xvfb xauth xdotool
  # tests: a second reader of the media files vemo writes
  mediainfo
  # captions: translation and tokeniser libraries, speech for test fixtures
  libspdlog-dev libcpu-features-dev libopenblas-dev libsentencepiece-dev sentencepiece espeak-ng
  # speech on the GPU: Vulkan headers, loader and shader compiler; Mesa's software device and
  # vulkaninfo for the tests
  glslc libvulkan-dev spirv-headers mesa-vulkan-drivers vulkan-tools
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
