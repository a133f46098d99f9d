#!/usr/bin/env bash
# Sets everything up and runs the main job on its built-in default, with no board attached:
# compiles the example songs with velkc, exports one to a VGM file, plays that file for ten
# seconds through a virtual board, status line and all, renders every example (and a YM2612 tune
# made by tools/make_fm_example.py) on the emulated board to out/*.wav and, where an audio server
# answers, plays each aloud. Everything it makes
# goes to out/.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh normal
out=out
mkdir -p "$out"
root=$PWD
velkc=$root/build/compiler/velkc
cli=$root/build/player/cli/tamblor-cli

echo "== velkc: the example songs"
mkdir -p "$out/songs"
for mml in examples/*.mml; do
  name=$(basename "$mml" .mml)
  if "$velkc" "$mml" "$out/songs/$name.vlk" > "$out/songs/$name.txt"; then
    echo "$mml -> $out/songs/$name.vlk (compiler's report: $out/songs/$name.txt)"
  else
    echo "$mml: velkc reported errors, see $out/songs/$name.txt" >&2
  fi
done

song=ym2413_spring_garden
echo "== tamblor-cli export: the first 30 seconds of $out/songs/$song.vlk to VGM"
"$cli" export "$out/songs/$song.vlk" --seconds 30 -o "$out/$song.vgm"
echo "$out/songs/$song.vlk -> $out/$song.vgm"

echo "== tamblor-cli play: $out/$song.vgm for ten seconds on a virtual Brisko board"
# The board's own folder: its two settings files (one Brisko board, every chip kind's first chip
# on chip-select line 1) and the virtual bus's dump.
board=$out/board
rm -rf "$board"
mkdir -p "$board/dump"
printf '[Interface]\r\nBrisko=1\r\nUbrin=0\r\n' > "$board/Tamblor.ini"
{
  printf '[Brisko-1]\r\n'
  for chip in S76489 YM2413 YM2612 YM2151 YM2203 YM2608 YM2610 YM3812 YM3526 Y-8950 YMF262 YMF278 YMF271 AY8910 APOKEY; do
    printf 'OUT_%s_1 =1\r\n' "$chip"
  done
} > "$board/interface.ini"
(cd "$board" && TAMBLOR_FTDI=virtual TAMBLOR_FTDI_DUMP=dump "$cli" play "$root/$out/$song.vgm" --seconds 10)
echo "settings: $board/Tamblor.ini, $board/interface.ini (completed with every default)"
echo "bytes sent to the board: $board/dump/ftdi0.bin; every call on its bus, with its time: $board/dump/ftdi0.log"

echo "== tamblor-cli render: every example on the default emulated board, to $out/*.wav"
for vlk in "$out"/songs/*.vlk; do
  name=$(basename "$vlk" .vlk)
  "$cli" render "$vlk" --seconds 30 -o "$out/$name.wav"
done
# And a tune for the YM2612's four-operator FM voices, written as a VGM file of our own.
python3 tools/make_fm_example.py "$out/fm_example.vgm"
"$cli" render "$out/fm_example.vgm" -o "$out/fm_example.wav"
if [ -x "$root/build/tools/spectrogram" ] && [ -f "$out/$song.wav" ]; then
  "$root/build/tools/spectrogram" "$out/$song.wav" "$out/$song.png" 20
  echo "spectrogram of $out/$song.wav: $out/$song.png"
fi

echo "== tamblor-cli play: every example aloud on an emulated Brisko board"
emu=$out/emu
mkdir -p "$emu"
printf '[Interface]\r\nBrisko=1\r\nUbrin=0\r\n' > "$emu/Tamblor.ini"
printf '[Brisko-1]\r\nOUT_S76489_1 =1\r\nOUT_YM2413_1 =2\r\nOUT_YM2612_1 =3\r\nOUT_AY8910_1 =64\r\n' > "$emu/interface.ini"
if command -v pactl > /dev/null && pactl info > /dev/null 2>&1; then
  for tune in "$out"/songs/*.vlk "$out/fm_example.vgm"; do
    echo "playing $tune (15 seconds)"
    (cd "$emu" && TAMBLOR_FTDI=emulated "$cli" play "$root/$tune" --seconds 15)
  done
else
  echo "no audio server answers here: nothing to play aloud; the renders are in $out/*.wav"
fi
