#!/usr/bin/env bash
# Runs the main job on the bundled sample show.
set -euo pipefail
build_dir=${1:-build/default}
cli="$build_dir/bin/lumetta-cli"
"$cli" info data/sample/sample.psp
