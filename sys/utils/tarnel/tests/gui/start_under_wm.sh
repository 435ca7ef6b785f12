#!/usr/bin/env bash
# Starts the program on the demo stores under a window manager (openbox) on the display the
# tests run on, and fails when GTK complains or warns while it starts.
# Usage: start_under_wm.sh TARNEL KTOSTORE SAMPLE_DIR
set -euo pipefail
tarnel=$1 ktostore=$2 sample=$3
command -v openbox >/dev/null || { echo "openbox is not installed"; exit 77; }
work=$(mktemp -d)
wm=
trap '[ -n "$wm" ] && kill "$wm" 2>/dev/null; rm -rf "$work"' EXIT
"$ktostore" import "$sample/main.jsonl" "$work/main.db" 2>/dev/null
"$ktostore" import "$sample/lhc.jsonl" "$work/lhc.db" 2>/dev/null
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
sleep 1
status=0
timeout 4 "$tarnel" "$work/main.db" "$work/lhc.db" 2>"$work/stderr" || status=$?
[ "$status" -eq 124 ] || { echo "tarnel ended with $status before it was stopped"; exit 1; }
if grep -E "Gtk-CRITICAL|Gtk-WARNING|GtkNotebook" "$work/stderr"; then
    exit 1
fi
cat "$work/stderr"
