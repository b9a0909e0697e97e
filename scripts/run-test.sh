#!/bin/sh
# run-test.sh <vlregsvr> [server.so ...] -- <test program> [args...]
# Gives one test program a program folder, a registry and a runtime folder of its own: the
# window layer finds the client's other processes and named objects through the runtime
# folder, so two tests running side by side would otherwise see each other's windows.
set -eu
regsvr=$1; shift
servers=""
while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do servers="$servers $1"; shift; done
[ "$#" -gt 0 ] && shift
home=$(mktemp -d "${TMPDIR:-/tmp}/velmor-test.XXXXXX")
trap 'rm -rf "$home"' EXIT
export VELMOR_HOME="$home/"
export VELMOR_REGISTRY_DIR="$home/registry"
mkdir -p "$VELMOR_REGISTRY_DIR"
export XDG_RUNTIME_DIR="$home/run"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
# One run of the registration tool for all of them: each start of a sanitizer build costs time.
# shellcheck disable=SC2086
if [ -n "$servers" ]; then "$regsvr" $servers >/dev/null; fi
"$@"
