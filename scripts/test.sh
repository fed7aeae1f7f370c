#!/usr/bin/env bash
# Installs what is missing, builds Kestrix and runs every test: once in the
# normal build, once more with AddressSanitizer and UndefinedBehaviorSanitizer,
# the tests that drive operations through the dialog with ThreadSanitizer,
# and the Windows build's tests under Wine.
# Builds as the user who runs it; the tests run as root (directly, or through
# sudo), as network namespaces, raw sockets and the package need it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
trees=("$root/build" "$root/build-asan" "$root/build-tsan" "$root/build-windows")

if [[ ${1:-} != --run ]]; then
    "$root/scripts/install-deps.sh" build test
    "$root/scripts/build.sh" "$root/build" -DKESTRIX_TESTS=ON
    "$root/scripts/build.sh" "$root/build-asan" -DKESTRIX_TESTS=ON \
        -DKESTRIX_SANITIZE=address,undefined -DKESTRIX_CLOSE_ROUNDS=3
    "$root/scripts/build.sh" "$root/build-tsan" -DKESTRIX_TESTS=ON -DKESTRIX_SANITIZE=thread \
        -- gui_tests gui_operation_tests
    "$root/scripts/build-windows.sh" "$root/build-windows" -DKESTRIX_TESTS=ON
    exec "$root/scripts/as-root.sh" "the tests on network namespaces, raw sockets and the package" \
        bash "$0" --run
fi

# What the tests leave in the build folders goes back to whoever owns the
# checkout, so the next build as that user can write there.
trap 'chown -R --reference="$root" "${trees[@]}"' EXIT
status=0
(cd "$root/build" && ctest --output-on-failure --timeout 600) || status=1
# The toolkit keeps caches for the life of the process; those leaks are
# suppressed by library name only.
(cd "$root/build-asan" &&
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0 \
        ctest --output-on-failure --timeout 600) || status=1
# Operations started, stopped, completed and closed through the dialog.
(cd "$root/build-tsan" &&
    TSAN_OPTIONS=suppressions=$root/tests/tsan.supp:halt_on_error=1 \
        ctest --output-on-failure --timeout 600 -R '^gui_(main_dialog|operations)$') || status=1
(cd "$root/build-windows" && ctest --output-on-failure --timeout 600) || status=1
exit $status
