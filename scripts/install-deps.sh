#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; touches apt only when
# something is missing. Run as root on Debian 12. With --bench it also installs what the
# hand-run benchmarks' peers need (the suite does not): lilv and open LV2 effects for the bare
# LV2 host and the effect peer benchmark, and the module player that renders the real-music
# tempo benchmark (bench/sampler/music/render.sh).
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config git python3 clang libclang-rt-14-dev
    juce-modules-source libsoundtouch-dev libkissfft-dev libcpp-httplib-dev
    libgtest-dev libgmock-dev libbenchmark-dev libexpat1-dev
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev libcurl4-openssl-dev
    libgl-dev libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
    jackd2 xvfb xauth x11-utils xdotool imagemagick lame clang-format
    mda-lv2
)
if [ "${1:-}" = "--bench" ]; then
    packages+=(liblilv-dev lv2-dev lsp-plugins-lv2 calf-plugins zam-plugins dpf-plugins-lv2 openmpt123)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
