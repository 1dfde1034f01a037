# What the station scripts share; sourced by them, never run.
# wait_for TRIES COMMAND...: true once COMMAND succeeds, trying every 0.1 s.
wait_for() {
  n=$1; shift
  while [ "$n" -gt 0 ]; do "$@" && return 0; n=$((n - 1)); sleep 0.1; done
  return 1
}
# write_hook DIR: an on-alert program DIR/hook that leaves the SONDREL_ environment of each of
# its runs in DIR/hook.PID.
write_hook() {
  cat > "$1/hook" <<'HOOK'
#!/bin/sh
env | grep '^SONDREL_' | sort > "$HOOK_DIR/hook.$$"
HOOK
  chmod +x "$1/hook"
  export HOOK_DIR="$1"
}
