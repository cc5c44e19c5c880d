#!/usr/bin/env bash
# Installs what is missing, builds the help desk and runs it on its embedded
# SQLite database.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHD_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)"
echo "The web host that serves the help desk is not built yet; the build above holds the engine only." >&2
exit 1
