#!/usr/bin/env bash
# Runs each fuzz target for a bounded time on a seed corpus made from sample databases.
set -euo pipefail
build="$1"
seconds="${2:-60}"
root="$(pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/database" "$work/keys"
sample="$(dirname "$0")/../../build/default/make_sample_db"
[ -x "$sample" ] || sample="$build/make_sample_db"
for users in 1 3 12; do
  dir="$work/db$users"
  mkdir -p "$dir"
  "$sample" --users "$users" --seed "$users" --dir "$dir"
  for head in '\x00\x01\x05\x80' '\x03\x00\x02\x80' '\x04\x01\x00\x60'; do
    { printf "$head"; printf 'SMI*'; cat "$dir/USERS.BBS" "$dir/USERSXI.BBS"; } > "$work/database/seed-$users-${#head}-$RANDOM"
  done
done
printf '1\rs\rsmith*\r' > "$work/keys/specific"
printf '4\rd\r' > "$work/keys/phones"
printf '1\rs\rab\x1b[D\x1b[3~\x7fx\x1b[2~\x1b[Hz\r3\rd\r' > "$work/keys/editing"
for target in database keys; do
  echo "fuzzing $target for $seconds s"
  (cd "$work" && "$root/$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
      -print_final_stats=1 "$work/$target" 2>&1 | tail -n 12)
done
