#!/usr/bin/env bash
# The whole backup job, Velmoor beside notmuch on one seeded corpus.
#
#   bench/whole_job.sh [messages]        (default 20000; 100000 by hand)
#
# Writes the corpus of bench/corpus/make_corpus.py (12 folders, 2-200 KB, attachments, about 10%
# byte-identical duplicates) as one mbox per folder and as a Maildir twin, runs WholeJobBench
# (engine start, MBOX backup profile, first backup, re-run with nothing new, the twelve queries
# through BuildQueryExpression and QueryViewCacheRows) and, when notmuch is installed, `notmuch new`
# (first and unchanged) and the matching `notmuch count` queries on the Maildir twin. Prints each
# pair with its ratio. The Release build dir is BUILD (default build/bench); it is configured and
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

VELMOOR_WHOLEJOB_CORPUS="$WORK" "$BIN" --benchmark_out="$WORK/velmoor.json" --benchmark_out_format=json \
  --benchmark_format=console

python3 - "$WORK" "$MESSAGES" <<'PY'
import datetime, json, os, shutil, statistics, subprocess, sys, time

work, messages = sys.argv[1], int(sys.argv[2])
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

today = datetime.date.today()
def day(offset):
    return (today + datetime.timedelta(days=offset)).isoformat()

# The same questions in notmuch's words; None where notmuch has no such query.
notmuch_queries = {
    "from": "from:meeting",
    "to": "to:user7@example.com",
    "subject_word": "subject:invoice",
    "text_word": "body:budget",
    "bare_word": "report",
    "date": "date:%s" % day(-2000),
    "before_after": "date:%s..%s" % (day(-2100), day(-2001)),
    "attachment_name": "attachment:budget",
    "attachment_type": "mimetype:application/octet-stream",
    "has_attachment": "tag:attachment",
    "larger": None,
    "or_and": "(from:meeting or to:user9@example.com) and subject:report",
}

if shutil.which("notmuch") is None:
    print("notmuch is not installed: the notmuch side was skipped")
    for name in notmuch_queries:
        r = run("WholeJob/Query/" + name, "p50")
        print("query %-16s velmoor p50 %8.2f ms  hits %s" % (name, r["real_time"] if r else float("nan"),
                                                           int(r.get("hits", -1)) if r else "?"))
    sys.exit(0)

config = os.path.join(work, "notmuch-config")
with open(config, "w") as f:
    f.write("[database]\npath=%s\n[new]\ntags=\n[maildir]\nsynchronize_flags=false\n" % os.path.join(work, "maildir"))
env = dict(os.environ, NOTMUCH_CONFIG=config)
shutil.rmtree(os.path.join(work, "maildir", ".notmuch"), ignore_errors=True)

def timed(args):
    start = time.monotonic()
    out = subprocess.run(args, env=env, check=True, capture_output=True, text=True).stdout
    return time.monotonic() - start, out

notmuch_first, _ = timed(["notmuch", "new", "--quiet"])
notmuch_rerun, _ = timed(["notmuch", "new", "--quiet"])
notmuch_rate = messages / notmuch_first

def ratio(a, b):
    return a / b if b else float("nan")

print("\n%-28s %12s %12s %8s   goal" % ("figure", "velmoor", "notmuch", "ratio"))
print("%-28s %12.0f %12.0f %8.2f   >= 10" % ("index messages/s", velmoor["rate"], notmuch_rate,
                                                 ratio(velmoor["rate"], notmuch_rate)))
print("%-28s %12.2f %12.2f %8.2f   <= 1" % ("re-run s", velmoor["rerun_s"], notmuch_rerun,
                                                ratio(velmoor["rerun_s"], notmuch_rerun)))
notmuch_p50 = {}
for name, query in notmuch_queries.items():
    r = run("WholeJob/Query/" + name, "p50")
    ours = r["real_time"] if r else float("nan")
    hits = int(r.get("hits", -1)) if r else -1
    if query is None:
        print("%-28s %12.2f %12s %8s   (notmuch has no such query; %d hits)" % ("p50 ms " + name, ours, "-", "-", hits))
        continue
    times, count = [], None
    for _ in range(15):
        t, out = timed(["notmuch", "count", "--output=messages", query])
        times.append(t * 1000)
        count = int(out.strip() or 0)
    theirs = statistics.median(times)
    notmuch_p50[name] = theirs
    print("%-28s %12.2f %12.2f %8.2f   <= 0.5   hits %d / %d" % ("p50 ms " + name, ours, theirs,
                                                                  ratio(ours, theirs), hits, count))
print("(notmuch counts a message id once; the backup keeps a duplicate filed in two folders in both)")
# The floor under the body-word queries: SQLite's bare full-text look-up of the same word on the
# same view cache, against notmuch's p50 for that word.
for word, name in (("report", "bare_word"), ("budget", "text_word")):
    r = run("WholeJob/Floor/body_match_" + word, "p50")
    if r and name in notmuch_p50:
        print("%-28s %12.2f %12.2f %8.2f   (SQLite's look-up alone; %d hits)" % (
            "floor ms MATCH " + word, r["real_time"], notmuch_p50[name], ratio(r["real_time"], notmuch_p50[name]),
            int(r.get("hits", -1))))
PY
