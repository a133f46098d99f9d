#!/usr/bin/env bash
# Sets everything up and runs the main job on its built-in default, with no board attached:
# compiles the example songs with velkc. Everything it makes goes to out/.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh normal
out=out
mkdir -p "$out"
root=$PWD
velkc=$root/build/compiler/velkc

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
