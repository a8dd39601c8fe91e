#!/usr/bin/env bash
# Runs each fuzz target for a bounded time, starting from the corpus kept in the
# repository plus seeds made from sample databases. Usage:
#   run_fuzzers.sh BUILD_DIR [SECONDS] [JOBS] [KEEP]
# JOBS > 1 runs that many workers per target; KEEP=1 merges what the run found into
# the kept corpus, minimised (only inputs that add coverage stay).
set -euo pipefail
build="$1"
seconds="${2:-60}"
jobs="${3:-1}"
keep="${4:-0}"
root="$(pwd)"
kept="$root/tests/fuzz/corpus"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
findings="$root/$build/fuzz-findings"
mkdir -p "$work/tmp" "$work/database" "$work/keys" "$work/duplicates" "$work/callers" "$work/batch" "$work/watch" "$findings"
sample="$root/build/default/kelmo-sample-db"
[ -x "$sample" ] || sample="$build/kelmo-sample-db"
for users in 1 3 12; do
  dir="$work/db$users"
  mkdir -p "$dir"
  "$sample" --users "$users" --seed "$users" --dir "$dir"
  for head in '\x00\x01\x05\x80' '\x03\x00\x02\x80' '\x04\x01\x00\x60'; do
    { printf "$head"; printf 'SMI*'; cat "$dir/USERS.BBS" "$dir/USERSXI.BBS"; } > "$work/database/seed-$users-${#head}-$RANDOM"
  done
done
# Boards of both versions for the batch runs. Head: shape (version, USERSXI.BBS, CONFIG.RA,
# whole records, repeated bytes, pattern in code page 437; both top bits: the likely-same
# search alone), records, pattern length, split, CONFIG.RA's version, field (or threshold
# and format).
for version in 1 2; do
  dir="$work/v$version"
  mkdir -p "$dir"
  "$sample" --users 3 --seed 3 --version "$version" --dir "$dir"
  for head in '\x0a\x00\x04\x80\x00\x02\x90' '\x1b\x03\x02\x80\x00\x01\x10' '\x2e\x00\x04\x60\x00\x02\x86' \
              '\xca\x00\x00\x80\x00\x02\x01' '\xdb\x00\x00\x80\x00\x02\x86'; do
    { printf "$head"; printf 'SMI*'; cat "$dir/USERS.BBS" "$dir/USERSXI.BBS"; } > "$work/batch/seed-$version-$RANDOM$RANDOM"
  done
done
printf '1\rs\rsmith*\r' > "$work/keys/specific"
printf '4\rd\r' > "$work/keys/phones"
printf '1\rs\rab\x1b[D\x1b[3~\x7fx\x1b[2~\x1b[Hz\r3\rd\r' > "$work/keys/editing"
# Boards of phones (odd first byte) and of equal values, short and long, with pieces.
printf '\x01\x20\x07555123499\x0a8005551234\xc1\x02\x03\x031234' > "$work/duplicates/phones"
printf '\x83\x10\x1212345678901234567\xc0\x01\x10\x011' > "$work/duplicates/long-phones"
printf '\x08\x30\x02ab\x02ab\x01a\x02aA\x02ab' > "$work/duplicates/values"
# Boards of likely same callers: small and large, planted or not, passwords as text or checksums.
printf '\x1f\x00\x10\x01\x02\x03\x04\x05\x06\x07\x00\x00\x01\x02' > "$work/callers/small"
printf '\x37\x03\x4f\x05\x05\x05\x02\x02\x02\x03\x03\x01\x00\x00\x01\x02\x03\x00\x00\x00\x01' > "$work/callers/planted"
# A state file of a board and a cleared file, whole.
# Exit status 1 is a run that found nothing; anything above it is a fault of the program.
if [ -x "$root/$build/kelmo" ]; then
  status=0
  "$root/$build/kelmo" --dir "$work/v1" --suspects --quiet --report "$work/v1.lst" --new-since "$work/watch/state" ||
    status=$?
  [ "$status" -le 1 ] || { echo "kelmo failed ($status) making the watch's seed state" >&2; exit 1; }
fi
printf '# cleared\nJohn Smith\t01-02-70\tJOHN SMITH\t\n\tx\ty\tz\n' > "$work/watch/cleared"
for target in database keys duplicates callers batch watch; do
  # A 2.x board needs room: its records are 1016 bytes.
  cut=2000
  limits=()
  [ "$target" = batch ] && cut=4000 && limits=(-max_len=16384)
  [ -d "$kept/$target" ] && cp "$kept/$target"/* "$work/$target"/ 2>/dev/null || true
  echo "fuzzing $target for $seconds s with $jobs worker(s), from $(ls "$work/$target" | wc -l) inputs"
  parallel=()
  [ "$jobs" -gt 1 ] && parallel=(-fork="$jobs")
  # The targets' own folders are made once and held to the end, which libFuzzer reaches
  # without running their destructors: they go with the work folder.
  (cd "$work" && TMPDIR="$work/tmp" "$root/$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
      -print_final_stats=1 -artifact_prefix="$findings/" "${limits[@]}" "${parallel[@]}" "$work/$target" 2>&1 | grep -E '^#|stat::|cov:|ERROR|SUMMARY|Test unit' | tail -n 12)
  if [ "$keep" = 1 ]; then
    # Each input cut to a few records keeps nearly all the coverage in a corpus small
    # enough for the repository.
    mkdir -p "$work/merged-$target" "$work/cut-$target" "$kept/$target"
    for f in "$work/$target"/*; do head -c "$cut" "$f" > "$work/cut-$target/$(basename "$f")"; done
    (cd "$work" && "$root/$build/tests/fuzz/fuzz_$target" -merge=1 -timeout=10 -rss_limit_mb=4096 "${limits[@]}" \
        "$work/merged-$target" "$work/cut-$target" 2>&1 | grep -E 'MERGE-OUTER: [0-9]+ new' || true)
    rm -f "$kept/$target"/*
    cp "$work/merged-$target"/* "$kept/$target"/
    echo "kept corpus of $target: $(ls "$kept/$target" | wc -l) inputs, $(cat "$kept/$target"/* | wc -c) bytes"
  fi
done
