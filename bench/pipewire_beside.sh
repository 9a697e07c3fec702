#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Unpacks PipeWire 0.3 and WirePlumber from Debian's packages into a directory of their own,
# beside the PulseAudio installed here (the packages conflict with pulseaudio, so they are not
# installed). alarm_onset --pipewire <dir> runs them from there.
#   bench/pipewire_beside.sh <dir>
# Idempotent: a directory already unpacked is left as it is. Needs apt-get download (network or
# a filled package cache); exits 1 with a message when the packages cannot be had.
set -euo pipefail

dir=${1:?usage: bench/pipewire_beside.sh <dir>}
packages=(pipewire pipewire-bin libpipewire-0.3-0 libpipewire-0.3-common libpipewire-0.3-modules
    libspa-0.2-modules pipewire-alsa wireplumber libwireplumber-0.4-0 liblua5.3-0)
stamp=$dir/unpacked
if [[ -f "$stamp" && "$(cat "$stamp")" == "${packages[*]}" ]]; then
    echo "$dir"
    exit 0
fi
for tool in apt-get dpkg dbus-daemon; do
    command -v "$tool" >/dev/null || {
        echo "pipewire_beside.sh: $tool is missing" >&2
        exit 1
    }
done
mkdir -p "$dir/debs"
rm -rf "$dir/root" "$stamp"
# apt-get download writes into the current directory, as _apt where it can.
if ! (cd "$dir/debs" && apt-get download -q "${packages[@]}") >"$dir/download.log" 2>&1; then
    echo "pipewire_beside.sh: the PipeWire packages could not be downloaded (apt-get download" \
        "${packages[*]}); see $dir/download.log" >&2
    exit 1
fi
for package in "${packages[@]}"; do
    deb=$(find "$dir/debs" -maxdepth 1 -name "${package}_*.deb" | head -1)
    [[ -n "$deb" ]] || {
        echo "pipewire_beside.sh: $package was not downloaded" >&2
        exit 1
    }
    dpkg -x "$deb" "$dir/root"
done
for f in usr/bin/pipewire usr/bin/wireplumber usr/bin/pw-cli usr/bin/pw-metadata \
    'usr/lib/*/libpipewire-0.3.so.0' 'usr/lib/*/alsa-lib/libasound_module_pcm_pipewire.so'; do
    # shellcheck disable=SC2086 # the multiarch directory is a glob
    compgen -G "$dir/root/"$f >/dev/null || {
        echo "pipewire_beside.sh: $f is not in the unpacked packages" >&2
        exit 1
    }
done
echo "${packages[*]}" >"$stamp"
echo "$dir"
