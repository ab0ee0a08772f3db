#!/usr/bin/env bash
# Installs the Debian packages qv7 builds and tests with (as root, or with sudo):
# SDL2 and OpenAL Soft for the live window and its sound, Xvfb and xdotool for
# the tests that open that window and type into it.
set -euo pipefail
packages=(
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev lld
  libfmt-dev libdeflate-dev libpng-dev libfreetype-dev fonts-dejavu-core libicu-dev
  libvulkan-dev mesa-vulkan-drivers glslang-tools vulkan-validationlayers
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libopenal-dev xvfb xdotool
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
