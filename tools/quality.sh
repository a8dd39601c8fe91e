#!/usr/bin/env bash
# Precision and recall of kelmo --suspects on a board with planted second accounts, at the
# default threshold and around it, and how many pairs of one household (twins apart) it
# reports. Usage: quality.sh BUILD_DIR [USERS] [ALTS] [SEED]
# REASONS=1 makes the second accounts for reasons (kelmo-sample-db --reasons) and adds the
# recall of those that share more than a changed name (MIX=T,B: their reasons mixed so;
# AGAIN=P: P of a hundred a caller's next second account, with the recall of the pairs of
# two second accounts of one first);
# DETAIL=1 then says it by reason and by what changed.
set -euo pipefail
build="$1"
users="${2:-100000}"
alts="${3:-2000}"
seed="${4:-1}"
work="$(mktemp -d)"
[ -n "${KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
[ -z "${KEEP:-}" ] || echo "board in $work"
"$build/kelmo-sample-db" --users "$users" --alts "$alts" --seed "$seed" --dir "$work" ${REASONS:+--reasons} ${MIX:+--mix "$MIX"} ${AGAIN:+--again "$AGAIN"}
[ -f "$work/WHY.TXT" ] || : >"$work/WHY.TXT"
start=$(date +%s%N)
"$build/kelmo" --dir "$work" --report "$work/all.lst" --suspects --min-score 0 >/dev/null
end=$(date +%s%N)
echo "$users users, $alts second accounts planted ($(wc -l < "$work/ALTS.TXT") true pairs," \
  "$(grep -c household "$work/KIN.TXT" || true) household pairs, $(grep -c twins "$work/KIN.TXT" || true) twins); run $(((end - start) / 1000000)) ms"
for threshold in ${THRESHOLDS:-4 6 7.5 9 11}; do
  awk -v t="$threshold" '
    FILENAME ~ /ALTS.TXT$/ { truth[$1 " " $2] = 1; total++; next }
    FILENAME ~ /KIN.TXT$/ { kin[$1 " " $2] = $3; kinds[$3]++; next }
    FILENAME ~ /WHY.TXT$/ { if ($4 == "shares") { why[$1 " " $2] = $3 " " $5; shares++ } next }
    match($0, /^   #[0-9]+ ~ #[0-9]+  score -?[0-9.]+/) {
      split(substr($0, 5), f, /[ #~]+/)
      score = substr($0, index($0, "score ") + 6) + 0
      pair = f[1] " " f[2]
      if (score >= t) { reported++; if (pair in truth) right++; if (pair in kin) told[kin[pair]]++; found[pair] = 1 }
    }
    END { printf "threshold %5s: %6d reported, precision %.3f, recall %.3f, households %d of %d, twins %d of %d\n",
          t, reported, reported ? right / reported : 1, right / total, told["household"], kinds["household"],
          told["twins"], kinds["twins"]
      if (shares) {
        for (p in why) if (p in found) sharesFound++
        printf "                 recall of the %d sharing more than a changed name %.3f\n", shares, sharesFound / shares
        for (p in why) { split(p, q, " "); seconds[q[1]] = seconds[q[1]] " " q[2] }
        for (fi in seconds) {
          n = split(substr(seconds[fi], 2), ss, " ")
          for (a = 1; a <= n; ++a) for (b = 1; b <= n; ++b)
            if (ss[a] + 0 < ss[b] + 0) { twice++; if ((ss[a] " " ss[b]) in found) twiceFound++ }
        }
        if (twice) printf "                 recall of the %d pairs of two second accounts of one first %.3f\n", twice, twiceFound / twice
      }
      if (shares && detail) {
        for (p in why) {
          split(why[p], w, " "); n = split(w[2], c, ",")
          all["reason " w[1]]++; if (p in found) hit["reason " w[1]]++
          for (k = 1; k <= n; ++k) { all[c[k]]++; if (p in found) hit[c[k]]++ }
        }
        for (k in all) printf "                   %-22s %4d of %4d\n", k, hit[k], all[k]
      }
    }
  ' detail="${DETAIL:-}" "$work/ALTS.TXT" "$work/KIN.TXT" "$work/WHY.TXT" "$work/all.lst"
done
