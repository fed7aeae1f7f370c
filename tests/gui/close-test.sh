#!/usr/bin/env bash
# Closes the real application in each of its states through the
# accessibility bus (no mouse or key input follows the click) and checks that
# the window goes at once and the process ends with exit code 0.
#   close-test.sh KESTRIX_BINARY [ROUNDS]
# Runs itself inside private network and mount namespaces (needs root) so
# that its resolver reads only a hosts file of its own and its pings reach
# only this namespace's loopback.
set -euo pipefail
binary=$1
rounds=${2:-1}
here=$(cd "$(dirname "$0")" && pwd)

if [[ -z "${KX_PRIVATE_NET:-}" ]]; then
    exec "$here/../netns/private-net.sh" --silent-dns "$here/run-with-accessibility.sh" "$0" "$@"
fi

# The resolver's only server is a silent socket on this loopback, so a name
# that is not in the hosts file blocks the Lookup for the query's time-out.
/usr/bin/python3 -c '
import socket, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 53))
time.sleep(600)' &
silent_server=$!
trap 'kill $silent_server 2>/dev/null || true' EXIT

failures=0
# scenario NAME MAX_SECONDS_TO_EXIT STEPS...
scenario() {
    local name=$1 limit=$2
    shift 2
    "$binary" &
    local app=$!
    if ! /usr/bin/python3 "$here/atspi_driver.py" "$@" click Close; then
        echo "FAIL $name: could not drive the window"
        kill -9 $app 2>/dev/null || true
        failures=$((failures + 1))
        return
    fi
    local closed=$SECONDS
    sleep 0.5
    if xdotool search --onlyvisible --name '^Kestrix$' >/dev/null 2>&1; then
        echo "FAIL $name: the window is still shown after Close"
        failures=$((failures + 1))
    fi
    local waited=0
    while kill -0 $app 2>/dev/null && ((waited < limit * 10)); do
        sleep 0.1
        waited=$((waited + 1))
    done
    if kill -0 $app 2>/dev/null; then
        echo "FAIL $name: still running $limit s after Close"
        kill -9 $app
        wait $app 2>/dev/null || true
        failures=$((failures + 1))
        return
    fi
    local code=0
    wait $app || code=$?
    if ((code != 0)); then
        echo "FAIL $name: exit code $code"
        failures=$((failures + 1))
    else
        echo "ok   $name: ended $((SECONDS - closed)) s after Close, exit code 0"
    fi
}

scenarios=0
for ((round = 1; round <= rounds; round++)); do
    scenario idle 5
    scenario "during a Lookup blocked in the resolver" 10 type unknown-host click Lookup sleep 0.3
    scenario "during a Ping" 5 type 127.0.0.1 click Lookup wait-enabled Ping 10 click Ping sleep 1.5
    scenario "during a Trace" 5 type 127.0.0.1 click Lookup wait-enabled Trace 10 click Trace
    scenario "while a Ping is stopping" 5 type 127.0.0.1 click Lookup wait-enabled Ping 10 \
        click Ping sleep 1.1 click Stop
    scenarios=$((scenarios + 5))
done

echo "$((scenarios - failures)) passed, $failures failed"
((failures == 0))
