# What a shell story of the real programs starts with; sourced, after `set -euo pipefail`:
#   a fresh folder $work, removed at the end, with every pid added to `pids` ended first
#                   (story_end_processes: killed; tool_story.sh ends them more gently);
#   fail MESSAGE    says what went wrong (and, with `story_files` set to a glob, shows those
#                   files of $work; a story that knows more defines story_report), then ends
#                   the story with 1;
#   wait_for WHAT COMMAND...   polls up to 30 s until the command succeeds, else fails.
work=$(mktemp -d)
pids=()
story_files=${story_files:-}
story_waiting=${story_waiting:-for}

story_end_processes() {
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
}
story_cleanup() {
  story_end_processes
  rm -rf "$work"
}
trap story_cleanup EXIT

story_report() {
  (
    cd "$work" || exit 0
    for file in $story_files; do
      [ -f "$file" ] && sed "s|^|  $file: |" "$file"
    done
  ) || true
}

fail() {
  echo "FAIL${case:+ ($case)}: $*" >&2
  story_report >&2
  exit 1
}

# The deadline is generous for a loaded machine.
wait_for() {
  local what=$1
  shift
  local deadline=$((SECONDS + 30))
  until "$@"; do
    ((SECONDS < deadline)) || fail "timed out waiting $story_waiting $what"
    sleep 0.05
  done
}
