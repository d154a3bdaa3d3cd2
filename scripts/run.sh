#!/usr/bin/env bash
# Builds the release configuration and starts vxcalc.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target vxcalc
exec build/release/matrix/vxcalc "$@"
