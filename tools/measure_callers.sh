#!/usr/bin/env bash
# The figures of kelmo --suspects on boards of callers made apart from it.
#   tools/measure_callers.sh BUILD_DIR USERS SEEDS [MIN_SCORE...]
# SEEDS is one seed (101) or a range (1-10), whose counts are summed; the thresholds are
# 0 4 7.5 11 unless given. BOARD_VERSION=2 measures RemoteAccess 2.x boards; DETAIL=1
# adds the recall of second accounts by why they were made and by what they changed.
set -euo pipefail

if [ $# -lt 3 ]; then
  echo "Usage: $0 BUILD_DIR USERS SEEDS [MIN_SCORE...]" >&2
  exit 2
fi
build=$1 users=$2 seeds=$3
shift 3
scores=("$@")
[ ${#scores[@]} -gt 0 ] || scores=(0 4 7.5 11)
first=${seeds%-*} last=${seeds#*-}
version=${BOARD_VERSION:-1}

work=$(mktemp -d "${TMPDIR:-/tmp}/callers.XXXXXX")
trap 'rm -rf "$work"' EXIT

seconds=()
for seed in $(seq "$first" "$last"); do
  "$build/kelmo-caller-board" --users "$users" --seed "$seed" --version "$version" --dir "$work/$seed" >/dev/null
  for s in "${scores[@]}"; do
    start=$(date +%s.%N)
    status=0
    "$build/kelmo" --dir "$work/$seed" --quiet --format json --suspects --min-score "$s" \
      --report "$work/$seed/found-$s.json" || status=$?
    [ "$status" -le 1 ] || { echo "kelmo failed with status $status on seed $seed" >&2; exit 1; }
    seconds+=("$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')")
  done
  # One board at a time on the disk: a million users take 400 MB.
  rm -f "$work/$seed/USERS.BBS" "$work/$seed/USERSXI.BBS"
done

echo "kelmo --suspects on $users users (RemoteAccess $version.x), seeds $first to $last, counts summed:"
header=--header
for s in "${scores[@]}"; do
  files=()
  for seed in $(seq "$first" "$last"); do files+=("$work/$seed/TRUTH.TXT" "$work/$seed/found-$s.json"); done
  "$build/kelmo-caller-figures" $header ${DETAIL:+--detail} "$s" "${files[@]}"
  header=
done
printf 'seconds a run: %s\n' "$(printf '%s\n' "${seconds[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.2f to %.2f", a[1], a[NR]}')"
