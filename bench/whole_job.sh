#!/usr/bin/env bash
# The whole backup job, Velmoor beside notmuch on one seeded corpus.
#
#   bench/whole_job.sh [messages]        (default 20000; 100000 by hand)
#
# Writes the corpus of bench/corpus/make_corpus.py (12 folders, 4 of them nested under "Projects",
# 2-200 KB, attachments, about 10% byte-identical duplicates) as one mbox per folder and as a
# Maildir twin; when notmuch is installed, times `notmuch new` (first and unchanged) on the twin,
# and its first run once more after our backup, so that both sides meet the same stretch of load;
# then runs WholeJobBench twice over one engine folder, as two days of the program: first the
# engine start, the MBOX backup profile of every folder, the first backup, the twelve queries
# through BuildQueryExpression and QueryViewCacheRows and each query timed in turns with its
# `notmuch count` twin in the same process (so both sides meet the same load); then, in a new
# process, the re-run with nothing new. Prints the corpus's folder shape and each pair with its
# ratio and the load. The Release build dir is BUILD (default build/bench); it is configured and
# only WholeJobBench is built when the program is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
MESSAGES="${1:-20000}"
BUILD="${BUILD:-build/bench}"
WORK="${VELMOOR_WHOLEJOB_WORK:-${TMPDIR:-/tmp}}/velmoor-wholejob-corpus-nested-${MESSAGES}"
BIN="$BUILD/bench/WholeJobBench"

if [ ! -x "$BIN" ]; then
  source scripts/build-env.sh
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMOOR_TESTS=OFF -DVELMOOR_BENCH=ON > /dev/null
  cmake --build "$BUILD" -j2 --target WholeJobBench
fi
if [ ! -d "$WORK/mbox" ] || [ ! -d "$WORK/maildir" ]; then
  python3 bench/corpus/make_corpus.py --out "$WORK" --messages "$MESSAGES" --folders 12 --nested 4 --min-kb 2 \
    --max-kb 200 --attachments 0.3 --duplicates 0.1 --seed 14 --forms mbox,maildir
fi

# notmuch indexes its twin first, so that WholeJobBench can time each `notmuch count` in turns with
# our query in the same process.
NOTMUCH_FIRST=nan NOTMUCH_RERUN=nan
if command -v notmuch > /dev/null; then
  printf '[database]\npath=%s\n[new]\ntags=\n[maildir]\nsynchronize_flags=false\n' "$WORK/maildir" > "$WORK/notmuch-config"
  rm -rf "$WORK/maildir/.notmuch"
  NOTMUCH_LOAD_BEFORE=$(cut -d' ' -f1 /proc/loadavg)
  start=$(date +%s%N); NOTMUCH_CONFIG="$WORK/notmuch-config" notmuch new --quiet; NOTMUCH_FIRST=$(( $(date +%s%N) - start ))
  start=$(date +%s%N); NOTMUCH_CONFIG="$WORK/notmuch-config" notmuch new --quiet; NOTMUCH_RERUN=$(( $(date +%s%N) - start ))
fi

# The engine's folder (and its private key chain) lives beside the corpus for the two processes.
ENGINE="$WORK/engine"
rm -rf "$ENGINE" "$WORK/config"
mkdir -p "$WORK/config"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
XDG_CONFIG_HOME="$WORK/config" VELMOOR_WHOLEJOB_CORPUS="$WORK" VELMOOR_WHOLEJOB_HOME="$ENGINE" VELMOOR_WHOLEJOB_KEEP=1 \
  "$BIN" --benchmark_filter='^WholeJob/(FirstBackup|Query|Floor|Twin)' --benchmark_out="$WORK/velmoor.json" \
  --benchmark_out_format=json --benchmark_format=console
# The next day: a new process over the same engine folder runs the backup again.
XDG_CONFIG_HOME="$WORK/config" VELMOOR_WHOLEJOB_CORPUS="$WORK" VELMOOR_WHOLEJOB_HOME="$ENGINE" \
  "$BIN" --benchmark_filter='^WholeJob/Rerun' --benchmark_out="$WORK/velmoor-rerun.json" \
  --benchmark_out_format=json --benchmark_format=console
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
# On a busy machine the load moves within minutes: notmuch indexes its twin once more after our
# backup (a fresh database again), so that its first run and ours fall into the same stretch of
# load; the ratio is taken against the mean of its two first runs.
NOTMUCH_FIRST_AFTER=nan
if command -v notmuch > /dev/null; then
  NOTMUCH_LOAD_AFTER=$(cut -d' ' -f1 /proc/loadavg)
  rm -rf "$WORK/maildir/.notmuch"
  start=$(date +%s%N); NOTMUCH_CONFIG="$WORK/notmuch-config" notmuch new --quiet; NOTMUCH_FIRST_AFTER=$(( $(date +%s%N) - start ))
  echo "notmuch new (first): $(( NOTMUCH_FIRST / 1000000 )) ms at load $NOTMUCH_LOAD_BEFORE before our backup," \
    "$(( NOTMUCH_FIRST_AFTER / 1000000 )) ms at load $NOTMUCH_LOAD_AFTER after it"
fi

python3 - "$WORK" "$MESSAGES" "$NOTMUCH_FIRST" "$NOTMUCH_RERUN" "$NOTMUCH_FIRST_AFTER" <<'PY'
import json, math, os, sys

work, messages = sys.argv[1], int(sys.argv[2])
notmuch_rerun = float(sys.argv[4]) / 1e9  # nanoseconds
# The mean of notmuch's first index before and after ours (one of them when the other is missing).
notmuch_firsts = [float(v) / 1e9 for v in (sys.argv[3], sys.argv[5]) if not math.isnan(float(v))]
notmuch_first = sum(notmuch_firsts) / len(notmuch_firsts) if notmuch_firsts else float("nan")
runs = []
for name in ("velmoor.json", "velmoor-rerun.json"):
    with open(os.path.join(work, name)) as f:
        runs += json.load(f)["benchmarks"]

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
first, rerun = first or {}, rerun or {}
# A message filed twice in one folder is one item of that folder's backup: what every folder should
# yield is the number of distinct messages per folder, read with Python's mailbox.
import hashlib, mailbox
per_folder = set()
for root, _, files in os.walk(os.path.join(work, "mbox")):
    for name in files:
        for message in mailbox.mbox(os.path.join(root, name), create=False):
            per_folder.add((root, name, hashlib.sha256(message.as_bytes()).hexdigest()))
print("\nevery folder: %d distinct messages per folder in the corpus, %d in the backup" % (
    len(per_folder), first.get("messages", 0)))
print("\ncorpus: %d messages in %d folders, %d of them nested below another (depth %d)" % (
    messages, first.get("folders", 0), first.get("nested_folders", 0), first.get("folder_depth", 0)))
print("Velmoor: first backup %.2f s (%.0f messages/s, %d of %d messages, result %d), re-run in a new process "
      "%.2f s (%d new, result %d, %d bytes of profile log), stored/corpus %.2f, peak RSS %.0f MB" % (
          velmoor["first_s"], velmoor["rate"], first.get("messages", 0), messages, first.get("result", -1),
          velmoor["rerun_s"], rerun.get("new_messages", -1), rerun.get("result", -1), rerun.get("log_bytes_added", -1),
          first.get("stored/corpus", 0), max(first.get("peak_rss_kb", 0), rerun.get("peak_rss_kb", 0)) / 1024))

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
index_ratio = ratio(velmoor["rate"], notmuch_rate)
print("%-28s %12.0f %12.0f %8.2f   (goal 4 or more: %s)   notmuch's runs before and after ours: %s s" % (
    "index messages/s", velmoor["rate"], notmuch_rate, index_ratio, "met" if index_ratio >= 4 else "missed",
    " and ".join("%.1f" % t for t in notmuch_firsts)))
# The floor under it: the prescribed ICU tokenizer's two full-text inserts of the same messages
# alone, in the first process after our backup.
floor = run("WholeJob/Floor/index_tokenizer")
if floor and not floor.get("error_occurred"):
    print("%-28s %12.0f %12.0f %8.2f   (the ICU tokenizer's inserts alone, %d messages: no backup can index faster)" % (
        "floor messages/s", floor["messages/s"], notmuch_rate, ratio(floor["messages/s"], notmuch_rate),
        int(floor.get("messages", 0))))
print("%-28s %12.2f %12.2f %8.2f   (beside)" % ("re-run s (new process)", velmoor["rerun_s"], notmuch_rerun,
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
    print("%-28s %12.2f %12.2f %8.2f   (goal 0.5 or less: %s)   hits %d (%d by Message-ID) / %d %s  load %.1f" % (
        "p50 ms " + name, twin["velmoor_p50_ms"], twin["notmuch_p50_ms"], twin["ratio"],
        "met" if twin["ratio"] <= 0.5 else "missed", hits, distinct, theirs,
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
