#!/bin/sh
# Runs one test executable in a world of its own: a fresh, empty HOME (so the default desktop folder,
# configuration, logs and history are the test's own) that is removed when the test ends. Nothing a
# test does can reach the user's desktop, a daemon running on it, or another test's files.
world=$(mktemp -d "${TMPDIR:-/tmp}/qm-world.XXXXXX") || exit 1
mkdir -m 700 "$world/home" || exit 1
unset QUILLMAR_DESKTOP QUILLMAR_DESKTOP_REQUIRE_BROKER XDG_CONFIG_HOME USERPROFILE APPDATA
HOME=$world/home "$@"
status=$?
rm -rf "$world"
exit $status
