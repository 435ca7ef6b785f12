#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the window need; quiet when all is there.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git clang-format clang-14 libclang-rt-14-dev
    libsqlite3-dev nlohmann-json3-dev libcli11-dev libgtest-dev libbenchmark-dev
    libwxgtk3.2-dev libgtk-3-dev xvfb xauth fonts-dejavu-core postgresql-15 libpq-dev openbox
    python3-pyatspi at-spi2-core dbus
    mandoc groff-base desktop-file-utils appstream dpkg-dev file lintian fiu-utils libfiu-dev
)
if [ "${1:-}" = "--with-screenshot" ]; then
    packages+=(imagemagick xdotool)
fi
if [ "${1:-}" = "--with-bench" ]; then
    packages+=(sqlite3 time gawk)
fi
if [ "${1:-}" = "--with-icons" ]; then
    packages+=(librsvg2-bin)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}" >&2
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi
