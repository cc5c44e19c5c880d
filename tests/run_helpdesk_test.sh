#!/usr/bin/env bash
# The run command's words for the address (scripts/run-helpdesk.sh), on the
# web host's own output: the script's own last line, the one that serves,
# run as the script runs it, starts the host on the script's port and says
# the address once and in words, on the port the host listens on; the
# host's other lines pass as they are.
# Usage: run_helpdesk_test.sh <source dir> <hdhost>
set -euo pipefail
script="$1/scripts/run-helpdesk.sh"
source "$script"
tmp=$(mktemp -d)
trap 'if [ -s "$tmp/args" ]; then kill "$(head -n 1 "$tmp/args")" 2>/dev/null || true; fi; rm -rf "$tmp"' EXIT
fail() {
  printf '%s\nthe host said on standard error:\n' "$1" >&2
  cat "$tmp/stderr" >&2 || true
  exit 1
}

# The host as the line starts it, its process id and arguments noted.
cat >"$tmp/hdhost" <<EOF
#!/usr/bin/env bash
printf '%s\n' "\$\$" "\$@" >"$tmp/args"
exec "$2" "\$@"
EOF
chmod +x "$tmp/hdhost"
# What the script sets before it serves: the host, the port (0: any free
# one) and the install folder with its environment file, which keeps the
# host's files there.
serve=$(grep -v '^[[:space:]]*$' "$script" | tail -n 1)
echo "HD_SECRET_FILE=$tmp/helpdesk.key" >"$tmp/helpdesk.env"
coproc HOST {
  hdhost=$tmp/hdhost port=0 dir=$tmp
  eval "$serve" 2>"$tmp/stderr"
}
IFS= read -r -t 60 said <&"${HOST[0]}" || fail "the script's last line said nothing: $serve"
pattern='^The help desk is at http://127\.0\.0\.1:([0-9]+)/qvLogon\.asp   \(Ctrl-C stops it\)$'
[[ $said =~ $pattern ]] || fail "said: $said"
port=${BASH_REMATCH[1]}
mapfile -t args <"$tmp/args"
given=" ${args[*]:1} "
[[ $given == *" --address 127.0.0.1 "* && $given == *" --port 0 "* ]] ||
  fail "the host was not given the script's address and port:$given"
(exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || fail "nothing listens on the port said: $said"

said=$(printf 'PORT %s\nhdhost: a later line\n' "$port" | say_address 127.0.0.1)
expected="The help desk is at http://127.0.0.1:$port/qvLogon.asp   (Ctrl-C stops it)
hdhost: a later line"
if [ "$said" != "$expected" ]; then
  printf 'said:\n%s\nexpected:\n%s\n' "$said" "$expected" >&2
  exit 1
fi
echo "the address is said once, in words"
