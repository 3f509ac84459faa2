#!/usr/bin/env bash
# Starts or stops a persistent Wine server for the prefix scripts/wine-run.sh
# uses, so that runs whose output is captured do not wait for Wine's helper
# processes (about 4 s each without it, about 0.1 s with it).
#   scripts/wine-session.sh start [S]  # create the prefix if needed, start the
#                                      # server; it ends S seconds after the last
#                                      # program did (default: only with stop)
#   scripts/wine-session.sh stop       # end the server and every process in it
set -euo pipefail
export LC_ALL=C.UTF-8 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
export WINEPREFIX="${WINEPREFIX:-${TMPDIR:-/tmp}/brimlow-wine}"

case "${1:-}" in
  start)
    mkdir -p "$WINEPREFIX"
    # -p: stay alive after the last program ends (for S seconds or for good).
    # Refused, harmlessly, when a server for this prefix is already running.
    wineserver "-p${2:-}" </dev/null >/dev/null 2>&1 || true
    # Brings up the prefix and Wine's helper processes, detached from the
    # caller's output. Right after another start it can fail once while the
    # helper processes of the first are still coming up: try again.
    for attempt in 1 2 3; do
      if wineboot -i </dev/null >/dev/null 2>&1; then exit 0; fi
      sleep "$attempt"
    done
    echo "$0: wineboot failed three times for $WINEPREFIX" >&2
    exit 1
    ;;
  stop)
    wineserver -k </dev/null >/dev/null 2>&1 || true
    ;;
  *)
    echo "usage: $0 start|stop" >&2
    exit 2
    ;;
esac
