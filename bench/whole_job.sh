#!/usr/bin/env bash
# The whole backup job, Velmoor beside notmuch on one seeded corpus.
#
#   bench/whole_job.sh [messages]        (default 20000; 100000 by hand)
#
# Writes the corpus of bench/corpus/make_corpus.py (12 folders, 2-200 KB, attachments, about 10%
# byte-identical duplicates) as one mbox per folder and as a Maildir twin; when notmuch is
# installed, times `notmuch new` (first and unchanged) on the twin; then runs WholeJobBench (engine
# start, MBOX backup profile, first backup, re-run with nothing new, the twelve queries through
# BuildQueryExpression and QueryViewCacheRows, and each query timed in turns with its `notmuch
# count` twin in the same process, so both sides meet the same load). Prints each pair with its
# ratio and the load. The Release build dir is BUILD (default build/bench); it is configured and
# only WholeJobBench is built when the program is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
MESSAGES="${1:-20000}"
BUILD="${BUILD:-build/bench}"
WORK="${VELMOOR_WHOLEJOB_WORK:-${TMPDIR:-/tmp}}/velmoor-wholejob-corpus-${MESSAGES}"
BIN="$BUILD/bench/WholeJobBench"

if [ ! -x "$BIN" ]; then
  source scripts/build-env.sh
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMOOR_TESTS=OFF -DVELMOOR_BENCH=ON > /dev/null
  cmake --build "$BUILD" -j2 --target WholeJobBench
fi
if [ ! -d "$WORK/mbox" ]; then
  python3 bench/corpus/make_corpus.py --out "$WORK" --messages "$MESSAGES" --folders 12 --min-kb 2 --max-kb 200 \
    --attachments 0.3 --duplicates 0.1 --seed 14 --forms mbox,maildir
fi

# notmuch indexes its twin first, so that WholeJobBench can time each `notmuch count` in turns with
# our query in the same process.
NOTMUCH_FIRST=nan NOTMUCH_RERUN=nan
if command -v notmuch > /dev/null; then
  printf '[database]\npath=%s\n[new]\ntags=\n[maildir]\nsynchronize_flags=false\n' "$WORK/maildir" > "$WORK/notmuch-config"
  rm -rf "$WORK/maildir/.notmuch"
  start=$(date +%s%N); NOTMUCH_CONFIG="$WORK/notmuch-config" notmuch new --quiet; NOTMUCH_FIRST=$(( $(date +%s%N) - start ))
  start=$(date +%s%N); NOTMUCH_CONFIG="$WORK/notmuch-config" notmuch new --quiet; NOTMUCH_RERUN=$(( $(date +%s%N) - start ))
fi

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
VELMOOR_WHOLEJOB_CORPUS="$WORK" "$BIN" --benchmark_out="$WORK/velmoor.json" --benchmark_out_format=json \
  --benchmark_format=console
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$WORK" "$MESSAGES" "$NOTMUCH_FIRST" "$NOTMUCH_RERUN" <<'PY'
import json, math, os, sys

work, messages = sys.argv[1], int(sys.argv[2])
notmuch_first, notmuch_rerun = float(sys.argv[3]) / 1e9, float(sys.argv[4]) / 1e9  # nanoseconds
with open(os.path.join(work, "velmoor.json")) as f:
    runs = json.load(f)["benchmarks"]

def run(name, aggregate=None):
    for r in runs:
        if r["name"].startswith(name) and (aggregate is None or r.get("aggregate_name") == aggregate):
            return r
    return None

first, rerun = run("WholeJob/FirstBackup"), run("WholeJob/Rerun")
velmoor = {
    "first_s": first["real_time"] if first else float("nan"),
    "rate": first.get("messages/s", float("nan")) if first else float("nan"),
    "rerun_s": rerun["real_time"] if rerun else float("nan"),
}
print("\nVelmoor: first backup %.2f s (%.0f messages/s, %d messages, result %d), re-run %.2f s (%d new), "
      "stored/corpus %.2f, peak RSS %.0f MB" % (
          velmoor["first_s"], velmoor["rate"], first.get("messages", 0), first.get("result", -1),
          velmoor["rerun_s"], rerun.get("new_messages", -1), first.get("stored/corpus", 0),
          max(first.get("peak_rss_kb", 0), rerun.get("peak_rss_kb", 0)) / 1024))

names = ["from", "to", "subject_word", "text_word", "bare_word", "date", "before_after", "attachment_name",
         "attachment_type", "has_attachment", "larger", "or_and"]
twins = {name: run("WholeJob/Twin/" + name) for name in names}
if math.isnan(notmuch_first) or not any(t and not t.get("error_occurred") for t in twins.values()):
    reason = next((t.get("error_message") for t in twins.values() if t and t.get("error_occurred")), None)
    print(reason or "notmuch is not installed: the notmuch side was skipped")
    for name in names:
        r = run("WholeJob/Query/" + name, "p50")
        print("query %-16s velmoor p50 %8.2f ms  hits %s" % (name, r["real_time"] if r else float("nan"),
                                                           int(r.get("hits", -1)) if r else "?"))
    sys.exit(0)

def ratio(a, b):
    return a / b if b else float("nan")

notmuch_rate = messages / notmuch_first
print("\n%-28s %12s %12s %8s   goal" % ("figure", "velmoor", "notmuch", "ratio"))
print("%-28s %12.0f %12.0f %8.2f   >= 10" % ("index messages/s", velmoor["rate"], notmuch_rate,
                                                 ratio(velmoor["rate"], notmuch_rate)))
print("%-28s %12.2f %12.2f %8.2f   <= 1" % ("re-run s", velmoor["rerun_s"], notmuch_rerun,
                                                ratio(velmoor["rerun_s"], notmuch_rerun)))
print("search: each query and its `notmuch count` timed in turns in one process, 15 rounds")
for name in names:
    twin = twins[name]
    if twin is None:
        r = run("WholeJob/Query/" + name, "p50")
        print("%-28s %12.2f %12s %8s   (notmuch has no such query; %d hits)" % (
            "p50 ms " + name, r["real_time"] if r else float("nan"), "-", "-", int(r.get("hits", -1)) if r else -1))
        continue
    if twin.get("error_occurred"):
        print("%-28s %s" % ("p50 ms " + name, twin.get("error_message")))
        continue
    hits, distinct, theirs = int(twin["hits"]), int(twin["hits_by_message_id"]), int(twin["notmuch_hits"])
    print("%-28s %12.2f %12.2f %8.2f   <= 0.5   hits %d (%d by Message-ID) / %d %s  load %.1f" % (
        "p50 ms " + name, twin["velmoor_p50_ms"], twin["notmuch_p50_ms"], twin["ratio"], hits, distinct, theirs,
        "same" if distinct == theirs else "DIFFER", twin["load1"]))
print("(notmuch counts a message id once; the backup keeps a duplicate filed in two folders in both,\n"
      " so the hits agree when ours are counted by Message-ID)")
# The floor under the body-word queries: SQLite's bare full-text look-up of the same word on the
# same view cache, against notmuch's p50 for that word in the same run.
for word, name in (("report", "bare_word"), ("budget", "text_word")):
    r = run("WholeJob/Floor/body_match_" + word, "p50")
    twin = twins.get(name)
    if r and twin and not twin.get("error_occurred"):
        print("%-28s %12.2f %12.2f %8.2f   (SQLite's look-up alone; %d hits)" % (
            "floor ms MATCH " + word, r["real_time"], twin["notmuch_p50_ms"],
            ratio(r["real_time"], twin["notmuch_p50_ms"]), int(r.get("hits", -1))))
PY
