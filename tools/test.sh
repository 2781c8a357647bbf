#!/usr/bin/env bash
# Sets up (tools/setup.sh) and runs the whole test suite. Usage: tools/test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
ctest --test-dir build --output-on-failure -j"$(nproc)"
