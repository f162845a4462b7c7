#!/usr/bin/env bash
# Runs one fuzz target over its seeds: run-fuzzer.sh TARGET SEEDS WORK [libFuzzer flags...]
# New inputs go to WORK/corpus (the seeds in the repo stay as they are), findings to
# WORK/findings/; a finding ends the run with a failing status.
set -euo pipefail
target=$1 seeds=$2 work=$3
shift 3
mkdir -p "$work/corpus" "$work/findings"
exec "$target" -artifact_prefix="$work/findings/" -print_final_stats=1 "$@" \
  "$work/corpus" "$seeds"
