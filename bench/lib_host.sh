# shellcheck shell=bash
# Shared by the benchmarks that drive hdhost with wrk: a throwaway demo
# install, the host's start-up handshake, a browser-like logon and wrk's
# summary. Sourced, never run; the caller sets -euo pipefail and `hd_name`
# (the prefix of its error messages), and owns `work` and `host_pid`.

# Removes the work folder and stops the host if one runs; for `trap ... EXIT`.
hd_cleanup() {
  if [ -n "${host_pid:-}" ]; then kill "$host_pid" 2>/dev/null || true; wait "$host_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}

# Makes the work folder (removed on exit with the host) and an ODBC driver
# list in it with the drivers' own logging off; <build> holds the registry.
hd_setup_work() {
  work=$(mktemp -d "/tmp/$1.XXXXXX")
  host_pid=""
  trap hd_cleanup EXIT
  export HD_REGISTRY_FILE="$2/registry.tsv"
  mkdir -p "$work/odbc"
  sed 's/^\(CommLog\|Debug\)=.*/\1=0/' /etc/odbcinst.ini >"$work/odbc/odbcinst.ini"
  export ODBCSYSINI="$work/odbc"
}

# Prints a random password fit for a command line.
hd_new_password() {
  head -c 18 /dev/urandom | base64 | tr -d '/+='
}

# Makes a demo install in <dir> registered in <registry.ini> and gives TECH
# <password>: hd_install_demo <hdadmin> <dir> <registry.ini> <password> [hdadmin install options...]
hd_install_demo() {
  local admin=$1 dir=$2 registry=$3 pass=$4
  shift 4
  "$admin" install "$dir" --demo "$@" --registry "$registry" >/dev/null
  hd_set_password "$admin" "$registry" TECH "$pass"
}

# Sets a user's password on the install <registry.ini> names:
# hd_set_password <hdadmin> <registry.ini> <user> <password>
hd_set_password() {
  printf '%s\n' "$4" | "$1" password "$3" --registry "$2" >/dev/null
}

# Waits for the "PORT <n>" line the host prints on <fifo> once it listens
# and sets `port`; the host's output is drained afterwards so that it never
# blocks. Exits with <log> shown when the host does not start.
hd_await_port() {
  local fifo=$1 log=$2 line
  port=""
  exec 3<"$fifo"
  while read -r -t 30 line <&3; do
    case "$line" in PORT\ *) port=${line#PORT }; break ;; esac
  done
  [ -n "$port" ] || { echo "$hd_name: hdhost did not start" >&2; cat "$log" >&2; exit 1; }
  cat <&3 >/dev/null &
  exec 3<&-
}

# Opens the logon page as a browser does: it sets the pre-session cookie in
# <jar> and carries the anti-forgery token. Sets `token` and `pre` (the
# cookie's value): hd_logon_form <base> <jar>
hd_logon_form() {
  local url=$1 jar=$2
  token=$(curl -fsS -c "$jar" "$url/qvLogon.asp" |
          sed -n 's/.*name="\{0,1\}hd_csrf"\{0,1\}[^>]*value="\([^"]*\)".*/\1/p' | head -n 1)
  [ -n "$token" ] || { echo "$hd_name: no anti-forgery token on the logon page" >&2; exit 1; }
  pre=$(awk '$6 == "hd_pre" { print $7 }' "$jar" | tail -n 1)
}

# Logs a user (default TECH) on as a browser does it; the post answers with
# the session cookie. Sets `session`, `cookie`, `user_id` and `conn_id`:
# hd_logon <base> <jar> <password> [user]
hd_logon() {
  local url=$1 jar=$2 pass=$3 user=${4:-TECH} token pre
  hd_logon_form "$url" "$jar"
  curl -fsS -o /dev/null -b "$jar" -c "$jar" --data-urlencode "hd_csrf=$token" \
    --data-urlencode "sle_username=$user" --data-urlencode "sle_password=$pass" "$url/qvValidateLogon.asp"
  session=$(awk '$6 == "hd_session" { print $7 }' "$jar" | tail -n 1)
  [ -n "$session" ] || { echo "$hd_name: the logon of $user gave no session cookie" >&2; exit 1; }
  cookie="hd_session=$session; timezoneoffset=0"
  # The payload's third and fourth lines are the user id and the connection id.
  local payload=${session%%.*}
  payload=$(printf '%s' "$payload" | tr '_-' '/+')
  while [ $(( ${#payload} % 4 )) -ne 0 ]; do payload="$payload="; done
  user_id=$(printf '%s' "$payload" | base64 -d | sed -n 3p)
  conn_id=$(printf '%s' "$payload" | base64 -d | sed -n 4p)
}

# Prints the statements a driver-manager trace shows executed from line
# <from> on, one a line: SQLExecDirect texts and, for SQLExecute, the text
# last prepared on that statement handle (perhaps before <from>).
# hd_trace_statements <trace file> <from>
hd_trace_statements() {
  awk -v from="$2" '
    /\]\[SQL(Prepare|ExecDirect)W?\.c\]/ { kind = ($0 ~ /ExecDirect/) ? "direct" : "prepare"; want = 1; next }
    /\]\[SQLExecute\.c\]/ { kind = "execute"; want = 1; next }
    /\]\[SQL[A-Za-z]+\.c\]/ { want = 0; next }
    want && /Statement = / { handle = $NF; if (kind == "execute") { if (NR >= from) print sql[handle]; want = 0 }; next }
    want && /SQL = \[/ {
      s = $0; sub(/^[ \t]+SQL = \[/, "", s)
      while (s !~ /\]\[length = [0-9]+\]$/ && (getline line) > 0) s = s " " line
      sub(/\]\[length = [0-9]+\]$/, "", s); gsub(/[ \t]+/, " ", s)
      sql[handle] = s
      if (kind == "direct" && NR >= from) print s
      want = 0
    }' "$1"
}

# Reads wrk --latency output and prints "requests/s p50_ms p99_ms errors".
hd_wrk_summary() {
  awk '
    function ms(v) {
      if (v ~ /us$/) return substr(v, 1, length(v) - 2) / 1000
      if (v ~ /ms$/) return substr(v, 1, length(v) - 2) + 0
      if (v ~ /s$/)  return substr(v, 1, length(v) - 1) * 1000
      return v + 0
    }
    $1 == "50%" { p50 = ms($2) }
    $1 == "99%" { p99 = ms($2) }
    $1 == "Requests/sec:" { rps = $2 }
    /Non-2xx or 3xx responses:/ { bad += $NF }
    /Socket errors:/ { bad += 1 }
    END { printf "%.1f %.3f %.3f %d\n", rps, p50, p99, bad }'
}

# Builds hdhost, hdadmin and every component library there is in an
# optimised tree <build> (shared with scripts/bench.sh), unless
# HD_BENCH_SKIP_BUILD=1: hd_build_host <build>
hd_build_host() {
  local build=$1 targets
  if [ "${HD_BENCH_SKIP_BUILD:-0}" != 1 ]; then
    bash scripts/setup.sh
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DHD_TESTS=OFF >/dev/null
    targets=$(cmake --build "$build" --target help |
              sed -n 's/^\.\.\. \(hdhost\|hdadmin\|hdcall\|hdguard\|hdframe\|hdinfo\|hdcalls\|hdrecords\)$/\1/p')
    # shellcheck disable=SC2086
    cmake --build "$build" -j "$(nproc)" --target $targets
  fi
  [ -x "$build"/host/hdhost ] || { echo "$hd_name: $build/host/hdhost was not built" >&2; exit 1; }
}
