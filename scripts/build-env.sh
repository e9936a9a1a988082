# Sourced by the build scripts: a compiler cache that survives clean clones.
export CCACHE_DIR="${CCACHE_DIR:-/var/cache/velmoor/ccache}"
# Paths below the source root are hashed relative to it, so a fresh clone elsewhere still hits.
export CCACHE_BASEDIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_NOHASHDIR=true
# Headers are checked by content and by time: a header edited while a compile runs must not leave
# an object of the old text filed under the new one (several work trees share this cache).
export CCACHE_SLOPPINESS="pch_defines,time_macros"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
mkdir -p "$CCACHE_DIR" 2>/dev/null || true

velmoor_jobs() {
  local cores mem_jobs
  cores=$(nproc)
  # An ASan compile of a Qt or Boost heavy file can take 1.5 GiB; keep a margin on small machines.
  mem_jobs=$(( $(awk '/MemAvailable/ {print $2}' /proc/meminfo) / 1572864 ))
  [ "$mem_jobs" -ge 1 ] || mem_jobs=1
  echo $(( cores < mem_jobs ? cores : mem_jobs ))
}

# velmoor_build <build dir> <cmake options...>: configures when needed, then builds and reports
# how long the build took and how much of it the cache served.
velmoor_build() {
  local dir=$1; shift
  local root
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
  ccache --zero-stats >/dev/null 2>&1 || true
  local start end
  start=$(date +%s)
  cmake --build "$dir" -j "$(velmoor_jobs)"
  end=$(date +%s)
  local stats
  stats=$(ccache --print-stats 2>/dev/null | awk -F'\t' '$1=="direct_cache_hit"||$1=="preprocessed_cache_hit"{h+=$2} $1=="cache_miss"{m+=$2} END{printf "%d cached, %d compiled", h, m}')
  echo "Build of $dir took $((end - start)) s ($stats; a cold build compiles everything)."
}
