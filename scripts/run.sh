#!/usr/bin/env bash
# Sets everything up and runs the main job on its built-in default, with no board attached.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh normal
out=out
mkdir -p "$out"
echo "main job: nothing to play yet in this build"
