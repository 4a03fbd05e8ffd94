#!/usr/bin/env bash
# Layers stage: every src/ folder includes only the folders below it.
set -euo pipefail
exec bash "$(dirname "$0")/../check-layers.sh"
