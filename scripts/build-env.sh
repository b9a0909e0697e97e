# Sourced by the build scripts from the checkout's root.
#
# The compiler cache sits in the user's cache folder, so a machine that keeps it between
# runs rebuilds only what changed. Paths are hashed relative to the checkout and the working
# folder is left out of the hash, so a clone anywhere hits what another clone compiled.
# VELMOR_JOBS limits the build and the test runs to that many jobs (default: one per core).
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ccache}"
export CCACHE_BASEDIR="$(pwd -P)"
export CCACHE_NOHASHDIR=1
VELMOR_JOBS=${VELMOR_JOBS:-$(nproc)}

# phase_start <name> / phase_end: the time of each phase, printed as it ends and kept in
# $VELMOR_PHASES for a summary.
VELMOR_PHASES=""
phase_start() {
  phase_name=$1
  phase_t0=$(date +%s)
  echo "== $phase_name"
}
phase_end() {
  phase_secs=$(( $(date +%s) - phase_t0 ))
  VELMOR_PHASES="$VELMOR_PHASES$(printf '%-14s %4dm%02ds' "$phase_name" $((phase_secs / 60)) $((phase_secs % 60)))
"
  printf '== %s: %dm%02ds\n' "$phase_name" $((phase_secs / 60)) $((phase_secs % 60))
}
print_phases() {
  [ -n "$VELMOR_PHASES" ] || return 0
  echo "== time per phase ($VELMOR_JOBS jobs, load average $(cut -d' ' -f1-3 /proc/loadavg))"
  printf '%s' "$VELMOR_PHASES"
}
