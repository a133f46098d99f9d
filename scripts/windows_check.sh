#!/usr/bin/env bash
# Checks that the Windows programs, as the zip holds them, make the same bytes as the Linux ones:
# velkc's Velk files, the export of a Velk song and of a gzip VGM file with PCM, the virtual
# board's bytes of a play, the renders of the examples and of a song for each emulated chip
# family; and that the D2XX backend drives a stand-in driver (tests/windows/d2xx_stand_in.cpp)
# with the same bytes, and says so when no driver is installed.
#   scripts/windows_check.sh     (after scripts/build.sh normal and scripts/build.sh windows)
# The programs run under wine from the unpacked zip with nothing else on their DLL path, as on a
# clean Windows; the wine prefix is a temporary one unless WINEPREFIX names one.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
linux=$root/build
zip=$(ls "$root"/build-windows/Tamblor-*-win64.zip)

work=$(mktemp -d)
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
export WINEPREFIX=${WINEPREFIX:-$work/wine}
export WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
unset DISPLAY WINEPATH
"$root/scripts/wine-run.sh" "$root/build-windows/compiler/velkc.exe" --version >/dev/null

(cd "$work" && unzip -q "$zip")
app=$(ls -d "$work"/Tamblor-*-win64)
out=$work/out
mkdir -p "$out"
failures=0
passes=0
pass() { echo "windows_check: ok: $1"; passes=$((passes + 1)); }
fail() { echo "windows_check: FAILED: $1" >&2; failures=$((failures + 1)); }
same() {  # same NAME LINUX_FILE WINDOWS_FILE
  if cmp -s "$2" "$3"; then pass "$1"; else fail "$1 ($2 and $3 differ)"; fi
}
win() { (cd "$app" && wine "$@"); }
# Settings for one Brisko board with the chips the songs use placed on it.
cfg=$work/cfg
mkdir -p "$cfg"
printf '[Interface]\r\nBrisko=1\r\nUbrin=0\r\n' >"$cfg/Tamblor.ini"
printf '[Brisko-1]\r\nOUT_AY8910_1 =1\r\nOUT_S76489_1 =2\r\nOUT_YM2413_1 =3\r\nOUT_YM3812_1 =4\r\nOUT_YM2612_1 =5\r\n' \
  >"$cfg/interface.ini"

python3 tests/windows/make_pcm_vgm.py "$out/pcm.vgz" "$out/notes.vgm"

for mml in examples/*.mml; do
  name=$(basename "$mml" .mml)
  cp "$mml" "$out/$name.mml"
  "$linux/compiler/velkc" "$out/$name.mml" "$out/$name.linux.vlk" >"$out/$name.velkc.linux.txt"
  win velkc.exe "$out/$name.mml" "$out/$name.windows.vlk" | tr -d '\r' >"$out/$name.velkc.windows.txt"
  same "velkc $name" "$out/$name.linux.vlk" "$out/$name.windows.vlk"
  same "velkc $name report" "$out/$name.velkc.linux.txt" "$out/$name.velkc.windows.txt"

  "$linux/player/cli/tamblor-cli" export "$out/$name.linux.vlk" -o "$out/$name.linux.vgm" >/dev/null
  win tamblor-cli.exe export "$out/$name.linux.vlk" -o "$out/$name.windows.vgm" >/dev/null
  same "export $name" "$out/$name.linux.vgm" "$out/$name.windows.vgm"

  "$linux/player/cli/tamblor-cli" render "$out/$name.linux.vlk" --seconds 4 -o "$out/$name.linux.wav" >/dev/null
  win tamblor-cli.exe render "$out/$name.linux.vlk" --seconds 4 -o "$out/$name.windows.wav" >/dev/null
  same "render $name" "$out/$name.linux.wav" "$out/$name.windows.wav"
done

# FLAC too: the same libFLAC from the same Debian source encodes the same bytes.
name=$(basename "$(ls examples/*.mml | head -n 1)" .mml)
"$linux/player/cli/tamblor-cli" render "$out/$name.linux.vlk" --seconds 2 -o "$out/$name.linux.flac" >/dev/null
win tamblor-cli.exe render "$out/$name.linux.vlk" --seconds 2 -o "$out/$name.windows.flac" >/dev/null
same "render $name to FLAC" "$out/$name.linux.flac" "$out/$name.windows.flac"

"$linux/player/cli/tamblor-cli" export "$out/pcm.vgz" -o "$out/pcm.linux.vgm" >/dev/null
win tamblor-cli.exe export "$out/pcm.vgz" -o "$out/pcm.windows.vgm" >/dev/null
same "export of a gzip VGM file with PCM" "$out/pcm.linux.vgm" "$out/pcm.windows.vgm"
"$linux/player/cli/tamblor-cli" render "$out/pcm.vgz" -o "$out/pcm.linux.wav" >/dev/null
win tamblor-cli.exe render "$out/pcm.vgz" -o "$out/pcm.windows.wav" >/dev/null
same "render of the OPL note" "$out/pcm.linux.wav" "$out/pcm.windows.wav"

# Every emulated chip family: three seconds of each benchmark song (notes on every channel, the
# YM2612's DAC, the ADPCM units' RAM), rendered on both systems.
songs=$out/songs
if [ -x "$linux/bench/render_bench" ]; then
  "$linux/bench/render_bench" --write-songs "$songs" --seconds 3 >/dev/null
  if [ -f bench/make_opl_songs.py ]; then python3 bench/make_opl_songs.py "$songs" >/dev/null; fi
  for song in "$songs"/*.vgm; do
    name=$(basename "$song" .vgm)
    "$linux/player/cli/tamblor-cli" render "$song" --seconds 3 -o "$songs/$name.linux.wav" >/dev/null
    win tamblor-cli.exe render "$song" --seconds 3 -o "$songs/$name.windows.wav" >/dev/null
    same "render of the $name song" "$songs/$name.linux.wav" "$songs/$name.windows.wav"
  done
else
  echo "windows_check: the chip family songs need $linux/bench/render_bench (a build with the benchmarks)" >&2
fi

# The virtual board's bytes: a play, and one register written by hand.
for run in linux windows; do mkdir -p "$out/dump-$run" "$out/write-$run"; done
export TAMBLOR_CONFIG_DIR=$cfg
TAMBLOR_FTDI=virtual TAMBLOR_FTDI_DUMP=$out/dump-linux "$linux/player/cli/tamblor-cli" play "$out/notes.vgm" >/dev/null 2>&1
TAMBLOR_FTDI=virtual TAMBLOR_FTDI_DUMP=$out/dump-windows win tamblor-cli.exe play "$out/notes.vgm" >/dev/null 2>&1
same "play on the virtual board" "$out/dump-linux/ftdi0.bin" "$out/dump-windows/ftdi0.bin"
TAMBLOR_FTDI=virtual TAMBLOR_FTDI_DUMP=$out/write-linux "$linux/player/cli/tamblor-cli" write YM3812 0 0 0x20 0x01 >/dev/null 2>&1
TAMBLOR_FTDI=virtual TAMBLOR_FTDI_DUMP=$out/write-windows win tamblor-cli.exe write YM3812 0 0 0x20 0x01 >/dev/null 2>&1
same "write on the virtual board" "$out/write-linux/ftdi0.bin" "$out/write-windows/ftdi0.bin"

# No driver: said by devices, and once by play, which still ends as it would without boards.
devices=$(win tamblor-cli.exe devices 2>&1 || true)
if grep -q 'the FTDI D2XX driver (ftd2xx.dll) is not installed' <<<"$devices"; then pass "devices without the driver"
else fail "devices without the driver said: $devices"; fi
said=$(win tamblor-cli.exe play "$out/notes.vgm" 2>&1 | grep -c 'ftd2xx.dll) is not installed' || true)
if [ "$said" = 1 ]; then pass "play without the driver says so once"; else fail "play without the driver said it $said times"; fi

# The stand-in driver beside the programs, where Windows looks first: the same bytes as the
# virtual board's, after the calls that set the link up.
cp "$root/build-windows/tests/windows/stand_in/ftd2xx.dll" "$app/"
export TAMBLOR_D2XX_RECORD
for what in play write; do
  TAMBLOR_D2XX_RECORD=$(cd "$out" && mkdir -p "d2xx-$what" && winepath -w "$out/d2xx-$what" 2>/dev/null)
  if [ "$what" = play ]; then win tamblor-cli.exe play "$out/notes.vgm" >/dev/null 2>&1
  else win tamblor-cli.exe write YM3812 0 0 0x20 0x01 >/dev/null 2>&1; fi
done
same "play through the D2XX backend" "$out/dump-linux/ftdi0.bin" "$out/d2xx-play/device0.bin"
same "write through the D2XX backend" "$out/write-linux/ftdi0.bin" "$out/d2xx-write/device0.bin"
expected_open=$'FT_Open 0\nFT_SetUSBParameters 4096 4096\nFT_SetLatencyTimer 16\nFT_Purge 3\nFT_SetBaudRate 230400\nFT_SetBitMode 00 0\nFT_SetBitMode ff 1\nFT_SetTimeouts 5000 5000'
if grep -v '^FT_CreateDeviceInfoList\|^FT_GetDeviceInfoList' "$out/d2xx-write/calls.log" | head -n 8 | cmp -s - <(echo "$expected_open"); then
  pass "the link's set-up calls"
else fail "the link's set-up calls: $(head -n 12 "$out/d2xx-write/calls.log" | tr '\n' ';')"; fi
if [ "$(tail -n 2 "$out/d2xx-write/calls.log")" = $'FT_SetBitMode 00 0\nFT_Close' ]; then pass "the link's close"
else fail "the link's close: $(tail -n 3 "$out/d2xx-write/calls.log" | tr '\n' ';')"; fi
listed=$(win tamblor-cli.exe devices 2>/dev/null | tr -d '\r')
if [ "$listed" = $'0\tSTANDIN1\tStand-in FT232R' ]; then pass "devices through the D2XX backend"
else fail "devices through the D2XX backend listed: $listed"; fi

echo "windows_check: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
