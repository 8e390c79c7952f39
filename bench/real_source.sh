#!/usr/bin/env bash
# Makes a real-footage source for the clip job's bench from recordings that Debian ships:
# `opencv-doc`'s Megamind.avi (faces, sound), vtest.avi (people walking), tree.avi (a still
# scene) and the face-follow fixture of tests/fixtures/faces/ (a speaker, a small face behind),
# each brought to 1280x720 at 25 fps with sound (a quiet tone where the recording has none),
# joined and looped to the length asked for. The package is taken with `apt-get download` and
# unpacked with `dpkg -x` into a temporary folder; nothing is installed.
#
#   bench/real_source.sh <output.mp4> [minutes]
#
# Not part of `make test`; keep the output out of git (the bench puts it under <build>/bench-fixtures/).
set -euo pipefail
cd "$(dirname "$0")/.."
output=${1:?output file}
minutes=${2:-4}
fixture=$PWD/tests/fixtures/faces/talk-turn-background-face-528p.mp4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get download opencv-doc >/dev/null 2>&1 && dpkg -x opencv-doc_*.deb unpacked)
data="$work/unpacked/usr/share/doc/opencv-doc/examples/data"
[[ -f $data/Megamind.avi ]] || { echo "opencv-doc brought no Megamind.avi" >&2; exit 1; }

# Every piece in the same shape, so that the join is a stream copy.
piece() {
  local input=$1 output=$2 seconds
  local tone=() sound=(-map 0:a:0)
  if ! ffprobe -v error -select_streams a -show_entries stream=index -of csv=p=0 "$input" | grep -q .; then
    seconds=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$input")
    tone=(-f lavfi -i "sine=frequency=180:sample_rate=48000:duration=$seconds")
    sound=(-map 1:a -af volume=0.05)
  fi
  ffmpeg -hide_banner -nostdin -v error -y -i "$input" "${tone[@]}" -map 0:v:0 "${sound[@]}" \
    -vf "fps=25,scale=1280:720:force_original_aspect_ratio=decrease,pad=1280:720:(ow-iw)/2:(oh-ih)/2,setsar=1,format=yuv420p" \
    -c:v libx264 -preset veryfast -crf 23 -g 50 -c:a aac -b:a 96k -ac 2 -ar 48000 "$output"
}
n=0
round=0
for input in "$data/Megamind.avi" "$data/vtest.avi" "$fixture" "$data/tree.avi"; do
  n=$((n + 1))
  piece "$input" "$work/piece-$n.mp4"
  echo "file '$work/piece-$n.mp4'" >>"$work/round.txt"
  round=$(awk -v a="$round" -v b="$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/piece-$n.mp4")" 'BEGIN { print a + b }')
done
rounds=$(awk -v m="$minutes" -v r="$round" 'BEGIN { print int(m * 60 / r) + 1 }')
for ((i = 0; i < rounds; i++)); do cat "$work/round.txt"; done >"$work/all.txt"
ffmpeg -hide_banner -nostdin -v error -y -f concat -safe 0 -i "$work/all.txt" -t "$((minutes * 60))" -c copy \
  -movflags +faststart "$output.partial.mp4"
mv "$output.partial.mp4" "$output"
echo "$output: $(ffprobe -v error -show_entries format=duration -of csv=p=0 "$output") s" >&2
