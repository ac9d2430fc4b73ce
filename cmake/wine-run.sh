#!/bin/sh
# Runs a Windows program under wine, for CTest and test discovery in a cross
# build. The first wine process of a session leaves wine's helper processes
# holding its standard error until the session ends, so whoever reads that
# waits: a throw-away first command on /dev/null takes that part.
wine cmd.exe /c exit </dev/null >/dev/null 2>&1
exec wine "$@"
