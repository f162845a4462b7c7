# What a shell story of the real programs starts with; sourced, after `set -euo pipefail`:
#   a fresh folder $work, removed at the end, with every pid added to `pids` killed first;
#   fail MESSAGE    says what went wrong (and, with `story_files` set to a glob, shows those
#                   files of $work), then ends the story with 1;
#   wait_for WHAT COMMAND...   polls up to 30 s until the command succeeds, else fails.
work=$(mktemp -d)
pids=()
story_files=${story_files:-}
story_cleanup() {
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap story_cleanup EXIT

fail() {
  echo "FAIL${case:+ ($case)}: $*" >&2
  (
    cd "$work" || exit 0
    for file in $story_files; do
      [ -f "$file" ] && sed "s|^|  $file: |" "$file"
    done
  ) >&2 || true
  exit 1
}

wait_for() {
  local what=$1; shift
  for _ in $(seq 300); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  fail "timed out waiting for $what"
}
