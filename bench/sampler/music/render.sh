#!/usr/bin/env bash
# Lays out the real-music tempo benchmark in OUT (default build/music-bench): the tracker
# modules of a few Debian game-data packages (fetched with apt-get download, not installed),
# their tempo from their own data (truth.tsv, by tracker_tempo.py) and renderings of their
# first 90 seconds at 44.1 and 48 kHz by openmpt123 (scripts/install-deps.sh --bench).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="$(realpath -m "${1:-build/music-bench}")"
packages=(bomberclone-data freedroid-data pachi-data pingus-data tecnoballz-data)

mkdir -p "$out/debs" "$out/modules"
(cd "$out/debs" && apt-get download "${packages[@]}")
for deb in "$out"/debs/*.deb; do
    dpkg-deb -x "$deb" "$out/debs/tree"
done
find "$out/debs/tree" -type f \( -iname '*.mod' -o -iname '*.xm' -o -iname '*.s3m' -o -iname '*.it' \) \
    -exec cp {} "$out/modules/" \;

python3 "$here/tracker_tempo.py" "$out"/modules/* > "$out/truth.tsv"
for rate in 44100 48000; do
    mkdir -p "$out/$rate"
    for module in "$out"/modules/*; do
        name="$(basename "$module")"
        cp "$module" "$out/$rate/$name"
        openmpt123 --quiet --render --force --samplerate "$rate" --end-time 90 --output-type wav \
            "$out/$rate/$name" > /dev/null
        rm "$out/$rate/$name"
    done
done
echo "truth: $out/truth.tsv; renderings: $out/44100, $out/48000"
