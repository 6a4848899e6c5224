#!/usr/bin/env bash
# The files of scripts/run that hold passwords (scripts/common.sh): the
# database password, the configurations and the console password, made
# under umask 000 on first use and from an older run's files.
#   tests/scripts/run_files_test.sh
# Exits 1 when anything is wrong, after listing every fault.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=/dev/null
source "$ROOT/scripts/common.sh"

work=$(mktemp -d /tmp/vimko-run-files-XXXXXX)
trap 'rm -rf "$work"' EXIT
faults=0
fail() {
    printf 'run files: FAULT: %s\n' "$*" >&2
    faults=$((faults + 1))
}
mode() { stat -c %a "$1"; }
value() { sed -n "s/^$1=//p" "$2"; }
# The sample's lines but `KEY`s, which may differ.
same_but() { # FILE SAMPLE KEY...
    local keys="${*:3}"
    local pattern="^(${keys// /|})="
    diff <(grep -Ev "$pattern" "$1") <(grep -Ev "$pattern" "$2") >/dev/null &&
        [ "$(wc -l <"$1")" = "$(wc -l <"$2")" ]
}
umask 000

# --- first use --------------------------------------------------------------

var="$work/first"
mkdir "$var"
passwd=$(private_password "$var/db-password")
[[ $passwd =~ ^[0-9a-f]{24}$ ]] || fail "database password '$passwd'"
[ "$(mode "$var/db-password")" = 600 ] || fail "db-password is $(mode "$var/db-password")"
[ "$(private_password "$var/db-password")" = "$passwd" ] || fail "db-password changed"

write_run_config "$var" VimkoSrv.cfg 3307 "$passwd" 2>"$work/first.log"
write_run_config "$var" VimkoDecoder.cfg 3307 "$passwd" 2>>"$work/first.log"
for cfg in VimkoSrv.cfg VimkoDecoder.cfg; do
    [ "$(mode "$var/$cfg")" = 600 ] || fail "$cfg is $(mode "$var/$cfg")"
    [ "$(value SQL_PASSWD "$var/$cfg")" = "$passwd" ] || fail "$cfg: SQL_PASSWD"
    [ "$(value SQL_PORT "$var/$cfg")" = 3307 ] || fail "$cfg: SQL_PORT"
done
same_but "$var/VimkoDecoder.cfg" "$ROOT/etc/VimkoDecoder.cfg" SQL_HOST SQL_PORT SQL_DATABASE \
    SQL_USER SQL_PASSWD || fail "VimkoDecoder.cfg differs from the sample in more than the database"
console=$(value TELNET_PASSWD "$var/VimkoSrv.cfg")
[[ $console =~ ^[0-9a-f]{24}$ ]] || fail "console password '$console'"
same_but "$var/VimkoSrv.cfg" "$ROOT/etc/VimkoSrv.cfg" SQL_HOST SQL_PORT SQL_DATABASE SQL_USER \
    SQL_PASSWD TELNET_PASSWD || fail "VimkoSrv.cfg differs from the sample in more than passwords"
grep -q "console password into $var/VimkoSrv.cfg (TELNET_PASSWD)" "$work/first.log" ||
    fail "no word of where the console password is: $(cat "$work/first.log")"
[ -z "$(find "$var" -name '*.new')" ] || fail "left behind: $(find "$var" -name '*.new')"

# Again: nothing changes, the operator's edits stay.
sed -i 's/^MAX_LOG=.*/MAX_LOG=7/' "$var/VimkoSrv.cfg"
cp -p "$var/VimkoSrv.cfg" "$work/edited.cfg"
write_run_config "$var" VimkoSrv.cfg 3307 "$passwd" 2>/dev/null
cmp -s "$var/VimkoSrv.cfg" "$work/edited.cfg" || fail "a second run changed VimkoSrv.cfg"

# --- an older run's files: world-readable, the sample's console password ------

var="$work/older"
mkdir "$var"
printf 'feedbeef' >"$var/db-password"
cp "$ROOT/etc/VimkoSrv.cfg" "$ROOT/etc/VimkoDecoder.cfg" "$var/"
chmod 644 "$var"/*
[ "$(private_password "$var/db-password")" = feedbeef ] || fail "an older db-password changed"
write_run_config "$var" VimkoSrv.cfg 3307 feedbeef 2>/dev/null
write_run_config "$var" VimkoDecoder.cfg 3307 feedbeef 2>/dev/null
for file in db-password VimkoSrv.cfg VimkoDecoder.cfg; do
    [ "$(mode "$var/$file")" = 600 ] || fail "older $file stays $(mode "$var/$file")"
done
console=$(value TELNET_PASSWD "$var/VimkoSrv.cfg")
[[ $console =~ ^[0-9a-f]{24}$ ]] || fail "older VimkoSrv.cfg keeps console password '$console'"
same_but "$var/VimkoSrv.cfg" "$ROOT/etc/VimkoSrv.cfg" TELNET_PASSWD ||
    fail "older VimkoSrv.cfg changed in more than TELNET_PASSWD"
cmp -s "$var/VimkoDecoder.cfg" "$ROOT/etc/VimkoDecoder.cfg" || fail "older VimkoDecoder.cfg changed"

if [ $faults -ne 0 ]; then
    printf 'run files: %d fault(s)\n' "$faults" >&2
    exit 1
fi
printf 'run files: passwords and modes as required\n' >&2
