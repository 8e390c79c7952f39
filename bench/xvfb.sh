# Sourced by the bench scripts: starts an Xvfb that picks a free display itself, in the folder
# $work (which the caller removes), and sets xvfb_pid and display (":N"). The caller's clean-up
# kills $xvfb_pid.
start_xvfb() {
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  for _ in $(seq 100); do
    [[ -s "$work/display" ]] && break
    sleep 0.05
  done
  [[ -s "$work/display" ]] || { echo "Xvfb did not start: $(cat "$work/xvfb.log")" >&2; return 1; }
  display=":$(head -n1 "$work/display")"
}
