#!/usr/bin/env bash
# The run command's words for the address (scripts/run-helpdesk.sh), on the
# web host's own output: the port line the host writes for scripts once it
# listens becomes the address, said once and in words; the host's other
# lines pass as they are.
# Usage: run_helpdesk_test.sh <source dir> <hdhost>
set -euo pipefail
source "$1/scripts/run-helpdesk.sh"
coproc HOST { exec "$2" --address 127.0.0.1 --port 0 2>/dev/null; }
host=$HOST_PID
trap 'kill "$host" 2>/dev/null || true' EXIT
IFS= read -r first <&"${HOST[0]}"
port=${first#PORT }
[[ $port =~ ^[0-9]+$ ]] || { echo "the host's first line: $first" >&2; exit 1; }
said=$(printf '%s\nhdhost: a later line\n' "$first" | say_address 127.0.0.1)
expected="The help desk is at http://127.0.0.1:$port/qvLogon.asp   (Ctrl-C stops it)
hdhost: a later line"
if [ "$said" != "$expected" ]; then
  printf 'said:\n%s\nexpected:\n%s\n' "$said" "$expected" >&2
  exit 1
fi
echo "the address is said once, in words"
