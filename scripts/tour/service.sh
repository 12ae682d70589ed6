# Shared by scripts/demo and scripts/tour/run (sourced, not run): starts the
# stand-in service on a free port and writes a settings file that points the
# app at it.
#
#   korva_start_service BINARY LOGDIR   sets service_pid, service_port,
#                                       market_user, market_password (the
#                                       service reads it from LOGDIR/market-password)
#   korva_write_settings FILE           the settings for that service (mode 600,
#                                       it holds the market access data)
#   korva_stop_service                  stops it (safe to call twice)

service_pid=""
service_port=""
market_user=""
market_password=""

korva_start_service() {
  local binary="$1" logdir="$2"
  market_user="demo"
  # A fresh password each run: the access data are settings, never constants.
  market_password="$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')"
  mkdir -p "$logdir"
  # Handed over in a file only this user can read, never as an argument:
  # arguments are in every process list on the machine.
  (umask 077 && printf '%s\n' "$market_password" >"$logdir/market-password")
  # Every processor draws the demo pictures at the start, ahead of the app's
  # first load (mostly done before the app is up); drawn at each first
  # request, they kept that load waiting some 20 s.
  "$binary" --port 0 --market-user "$market_user" --market-password-file "$logdir/market-password" \
    --draw-ahead "$(nproc)" \
    >"$logdir/service.out" 2>"$logdir/service.err" &
  service_pid=$!
  service_port=""
  local _
  for _ in $(seq 100); do
    service_port="$(sed -n '1s/^port \([0-9]*\)$/\1/p' "$logdir/service.out")"
    [[ -n "$service_port" ]] && return 0
    kill -0 "$service_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "the stand-in service did not start (see $logdir/service.err)" >&2
  korva_stop_service
  return 1
}

korva_write_settings() {
  local file="$1" base="http://127.0.0.1:$service_port"
  mkdir -p "$(dirname "$file")"
  (umask 077 && cat >"$file" <<JSON
{
  "catalogueBaseUrl": "$base",
  "marketServiceUrl": "$base/markt",
  "marketUser": "$market_user",
  "marketPassword": "$market_password",
  "legalBaseUrl": "$base",
  "blogUrl": "$base/blog/",
  "marketPageUrl": "$base/markt/seite",
  "marketOverviewUrl": "$base/maerkte",
  "mapBaseUrl": "$base/maps/api/staticmap",
  "mapKey": "demo-key",
  "location": {"lat": 52.52, "lon": 13.405}
}
JSON
  )
  chmod 600 "$file"
}

korva_stop_service() {
  if [[ -n "$service_pid" ]]; then
    kill "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
    service_pid=""
  fi
}
