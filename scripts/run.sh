#!/usr/bin/env bash
# Installs what is needed, builds the launcher against a demo release service
# of its own on 127.0.0.1 and opens its window. Needs no internet once the
# Debian packages are there.
#
# Everything of the demo lies in one folder, build-demo/ (VELMORA_DEMO_DIR):
#   build-demo/                     the launcher and the demo runner, built with
#                                   the demo service's address, key and certificate
#   build-demo/demo/signing-key.pem the catalog signing key made for the demo
#   build-demo/demo/packages/       the package folders: the demo runner and the
#                                   eleven demo games
#   build-demo/demo/release/        the release folder the service serves
#   build-demo/demo/service/        the service's certificate and request log
#   build-demo/demo/config/         the configuration folder the demo launcher and
#                                   the runner it starts use (XDG_CONFIG_HOME), so
#                                   the user's own data folder is never touched
# The production build (build/) and its settings never see any of it.
#
# JOBS sets the build's parallelism (default: every core);
# VELMORA_DEMO_PORT the service's port (default 47443).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Absolute: the launcher takes a relative XDG_CONFIG_HOME for none and would
# fall back to the user's own configuration folder.
build="$(realpath -m "${VELMORA_DEMO_DIR:-$root/build-demo}")"
state="$build/demo"
port="${VELMORA_DEMO_PORT:-47443}"
jobs="${JOBS:-$(nproc)}"
release_tool="$root/tools/release_service/release_tool.py"

bash "$root/scripts/install-deps.sh"

mkdir -p "$state"
key="$state/signing-key.pem"
if [ ! -f "$key" ]; then
  python3 "$release_tool" new-key "$key" >/dev/null
fi
public_key="$(python3 "$release_tool" public-key "$key")"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCHMARKS=OFF \
  -DRELEASE_BASE_URL="https://127.0.0.1:$port" \
  -DCATALOG_PUBLIC_KEY="$public_key" \
  -DRELEASE_CA_FILE="$state/service/cert.pem"
cmake --build "$build" -j"$jobs" --target velmora-games-launcher velmora-demo-runner

# The demo packages, then the release folder: zipped, cut into parts, signed.
python3 "$root/tools/demo/demo_packages.py" --runner "$build/tools/demo/velmora-demo-runner" \
  --key "$key" --release "$state/release" "$state/packages"

# The service ends by itself when its standard input closes, so it goes with
# this script however the script ends.
coproc service {
  exec python3 "$root/tools/release_service/release_service.py" \
    --root "$state/release" --state "$state/service" --port "$port" --exit-on-stdin-eof
}
service_pid=$service_PID
service_out=${service[0]}
service_in=${service[1]}
stop_service() {
  exec {service_in}>&-
  for _ in $(seq 50); do
    kill -0 "$service_pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill "$service_pid" 2>/dev/null || true
}
trap stop_service EXIT

if ! read -r -t 60 listening <&"$service_out" || [ "${listening%% *}" != PORT ]; then
  echo "run.sh: the demo release service did not start on 127.0.0.1:$port" \
       "(is the port taken? choose another with VELMORA_DEMO_PORT)" >&2
  exit 1
fi
echo "run.sh: demo release service at https://127.0.0.1:$port (serving $state/release)"

mkdir -p "$state/config"
# The user's own folder names (the Downloads folder among them) stay in force.
user_dirs="${XDG_CONFIG_HOME:-${HOME:-}/.config}/user-dirs.dirs"
if [ -f "$user_dirs" ]; then cp "$user_dirs" "$state/config/user-dirs.dirs"; fi
status=0
XDG_CONFIG_HOME="$state/config" "$build/app/velmora-games-launcher" || status=$?
exit "$status"
