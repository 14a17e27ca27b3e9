#!/bin/sh
# Usage: start_wine.sh WINESERVER WINE LOG, with WINEPREFIX set: starts the
# tests' own wine server, persistent, and warms up their prefix with wine's
# streams on the LOG file. On a test's pipes, wine's background processes
# would keep them open, and the test would wait for them until it timed out.
# Wine's start-up now and then fails on its own, and is tried again then;
# a start that needed more than one attempt says so.
wineserver=$1 wine=$2 log=$3
attempts=3
mkdir -p "$WINEPREFIX" || exit 1
attempt=1
while :; do
    # A server left running by an interrupted run would be waited for until
    # the test timed out; one that test discovery left would be waited for
    # a few seconds.
    "$wineserver" -k >/dev/null 2>&1
    if { "$wineserver" -w && "$wineserver" -p && "$wine" cmd /c exit; } </dev/null >"$log" 2>&1; then
        [ "$attempt" -gt 1 ] && echo "wine started at attempt $attempt of $attempts"
        exit 0
    fi
    echo "wine did not start, attempt $attempt of $attempts:"
    cat "$log"
    [ "$attempt" -eq "$attempts" ] && exit 1
    attempt=$((attempt + 1))
    sleep 1
done
