# shellcheck shell=bash
# Shared by the benchmarks on generated installs (hdadmin generate), kept
# between runs under HD_BENCH_KEEP (bench/mixed_load.sh,
# bench/call_sets_log.sh): the same settings find the same installs.
# Sourced after bench/lib_host.sh; the caller sets `work` (hd_setup_work),
# `build` (an absolute path), `calls`, `keep` (empty: nothing kept),
# `pg_admin`, `pg_args` (pg_admin as an array) and `pg_db`.

pg_opt() { awk -v o="$1" '{for (i = 1; i < NF; i++) if ($i == o) print $(i + 1)}' <<<"$pg_admin"; }
pg_host=$(pg_opt -h); pg_port=$(pg_opt -p); pg_user=$(pg_opt -U)
pg_connect() {
  echo "DRIVER={PostgreSQL Unicode};Server=${pg_host:-127.0.0.1};Port=${pg_port:-5432};Database=$1;UID=${pg_user:-hd}"
}

# Makes (or finds again) the install of a data set on a database; sets
# `dir` (with install/, registry.ini and password) and `db_connect`.
prepare_install() {
  local data=$1 db=$2 name="${pg_db}_$1" connect=() generate=() user
  dir="$work/$data-$db"
  if [ "$data" != demo ] && [ -n "$keep" ]; then dir="$keep/$data-$calls-$db"; fi
  if [ "$db" = sqlite ]; then db_connect="DRIVER=SQLite3;Database=$dir/install/helpdesk.db"
  else db_connect=$(pg_connect "$name"); connect=(--connect "$db_connect"); fi
  if [ -f "$dir/ready" ]; then echo "($data on $db: kept install $dir)"; return; fi
  rm -rf "$dir"; mkdir -p "$dir"
  if [ "$db" = postgresql ]; then
    dropdb "${pg_args[@]}" --if-exists "$name" >/dev/null
    createdb "${pg_args[@]}" "$name"
  fi
  "$build/config/hdadmin" install "$dir/install" --demo ${connect[@]+"${connect[@]}"} --registry "$dir/registry.ini" >/dev/null
  (umask 077; hd_new_password >"$dir/password")
  if [ "$data" = demo ]; then generate=(--calls 0 --customers 80 --technicians 40 --products 10)
  else generate=(--calls "$calls"); echo "($data on $db: generating $calls calls)"; fi
  "$build/config/hdadmin" generate --registry "$dir/registry.ini" "${generate[@]}" --password-stdin <"$dir/password"
  for user in TECH SUPPORT CUSTOMER NORTHFIELD; do
    hd_set_password "$build/config/hdadmin" "$dir/registry.ini" "$user" "$(cat "$dir/password")"
  done
  touch "$dir/ready"
}

