#!/usr/bin/env bash
# Runs a Windows program under Wine with a quiet, UTF-8, 64-bit set-up.
# WINEPREFIX defaults to a folder of its own below the temporary folder;
# scripts/wine-session.sh starts a persistent server for it.
export LC_ALL=C.UTF-8 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
export WINEPREFIX="${WINEPREFIX:-${TMPDIR:-/tmp}/brimlow-wine}"
exec wine "$@"
