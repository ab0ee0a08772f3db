# Sourced by the build and test scripts. qv7_phase <name> <command...> runs
# the command; when QV7_PHASE_TIMES names a file, it runs it under GNU time
# and appends "<name>\t<wall s>\t<user s>\t<sys s>" to that file, so
# scripts/ci-cost.sh can add the phases up. User and system time cover every
# process the command waited for (compilers, test programs, fuzz targets).
qv7_phase() {
  local name=$1; shift
  if [ -z "${QV7_PHASE_TIMES:-}" ]; then
    "$@"
    return
  fi
  local rc=0
  /usr/bin/time -o "$QV7_PHASE_TIMES" -a -f "$name	%e	%U	%S" "$@" || rc=$?
  return $rc
}
