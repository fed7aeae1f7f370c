#!/usr/bin/env python3
"""Turns the raw measurements of bench/run.sh into the table of figures and
ratios, prints it and writes it, with a description of the machine, to the
Markdown file given.

    report.py RAW_FOLDER OUTPUT_FILE
"""

import datetime
import os
import platform
import re
import statistics
import subprocess
import sys


def read(folder, name):
    with open(os.path.join(folder, name), encoding="utf-8") as handle:
        return handle.read()


def measured(text, name, exit_code=0):
    """The fields of every "measured ..." line of kx_bench_launch; each run
    must have ended with `exit_code`."""
    runs = []
    for line in text.splitlines():
        if "measured " in line:
            runs.append({key: float(value) for key, value in re.findall(r"(\w+)=([-0-9.]+)", line)})
    if not runs or any(run["exit"] != exit_code for run in runs):
        raise SystemExit(f"{name}: no run or a run that failed:\n{text}")
    return runs


def median(values):
    return statistics.median(values) if values else float("nan")


# Every pass mark of the benchmark, in one place.
TARGETS = {
    # Kestrix's worst round-trip error at most this far beyond ping's (ms).
    "accuracy_beyond_ping": 1.0,
    # Worst time from a Stop click to the completion update (ms).
    "stop_in_pause": 200.0,
    "stop_in_timeout": 1000.0,
    # Worst lateness of a 10 ms timer tick on the GUI thread (ms).
    "tick_delay": 20.0,
    # Kestrix against an empty dialog of the same toolkit.
    "startup_ratio": 1.10,
    "memory_ratio": 1.10,
}


def verdict(ok):
    return "met" if ok else "**missed**"


def round_trip(folder):
    rows = []
    for run_by, tools in (("root", ("ping", "kestrix")),
                          ("ordinary user; Kestrix through its helper",
                           ("ping-user", "kestrix-user"))):
        base = {}
        for delay in (0, 5, 20, 80):
            cells = {}
            for tool in tools:
                out = read(folder, f"rtt-{tool}-{delay}.out")
                if tool.startswith("ping"):
                    reported = [float(t) for t in re.findall(r"time=([0-9.]+) ms", out)]
                else:
                    reported = [float(t) for t in re.findall(r"time=([0-9]+)ms", out)]
                wire = [float(line.split()[3]) for line in read(folder, f"rtt-{tool}-{delay}.wire")
                        .splitlines() if line.startswith("pair ")]
                if len(reported) != len(wire) or not wire:
                    raise SystemExit(f"{tool} at {delay} ms: {len(reported)} replies reported, "
                                     f"{len(wire)} seen on the wire")
                errors = [abs(r - w) for r, w in zip(reported, wire)]
                cells[tool] = {"reported": median(reported), "wire": median(wire),
                               "median_error": median(errors), "worst_error": max(errors),
                               "slower": sum(r > w for r, w in zip(reported, wire))}
                if delay == 0:
                    base[tool] = median(wire)
            added = median([cells[t]["wire"] - base[t] for t in cells])
            p, k = (cells[t] for t in tools)
            ok = k["worst_error"] <= p["worst_error"] + TARGETS["accuracy_beyond_ping"]
            rows.append(
                f"| {run_by} | {delay} | {added:.2f} | {p['wire']:.3f} / {k['wire']:.3f} "
                f"| {p['reported']:.3f} | {k['reported']:.0f} "
                f"| {p['median_error']:.3f} / {p['worst_error']:.3f} "
                f"| {k['median_error']:.3f} / {k['worst_error']:.3f} "
                f"| {k['worst_error'] - p['worst_error']:+.3f} | {k['slower']} | {verdict(ok)} |")
    return "\n".join([
        "### 1. Round-trip accuracy (ms; 10 replies per tool and delay)",
        "",
        "Each reply's reported time against the same reply's round trip on the client's "
        "interface (kernel timestamps of the request leaving and the reply arriving). "
        "Kestrix prints whole milliseconds, ping thousandths; run by root, each opens its "
        "own raw socket, and run by an ordinary user (nobody), ping holds its file "
        "capability while Kestrix goes through its helper, which times the exchange itself. "
        f"Target: Kestrix's worst error at most {TARGETS['accuracy_beyond_ping']:g} ms "
        "beyond ping's.",
        "",
        "| run by | delay set in r2 | delay added on the wire "
        "| wire median, ping / Kestrix runs | ping median | Kestrix median "
        "| ping error median / worst | Kestrix error median / worst "
        "| Kestrix − ping, worst error | Kestrix replies shown slower than the wire | target |",
        "|---|---|---|---|---|---|---|---|---|---|---|",
        *rows,
    ])


def stop_latency(folder):
    runs = {"pause": [], "timeout": []}
    for line in read(folder, "stop").splitlines():
        parts = line.split()
        if len(parts) == 4 and parts[0] == "stop":
            runs[parts[1]].append(float(parts[3]))
    limits = {"pause": TARGETS["stop_in_pause"], "timeout": TARGETS["stop_in_timeout"]}
    names = {"pause": "in Ping's pause (Ping of the target)",
             "timeout": "in an exchange waiting for its time-out (Ping of the silent address)"}
    rows = []
    for kind in ("pause", "timeout"):
        values = runs[kind]
        worst = max(values)
        rows.append(f"| {names[kind]} | {len(values)} | {median(values):.1f} | {worst:.1f} "
                    f"| ≤ {limits[kind]:.0f} | {verdict(worst <= limits[kind])} |")
    return "\n".join([
        "### 2. Stop latency through the dialog (ms, Stop click to completion update)",
        "",
        "Stop clicked at offsets spread evenly over the pause or the time-out.",
        "",
        "| Stop clicked | runs | median | worst | target (worst) | target |",
        "|---|---|---|---|---|---|",
        *rows,
    ])


def responsiveness(folder):
    names = {"idle": "nothing running (the machine's own noise)",
             "ping": "Ping of the target, stopped after 3.5 s",
             "trace": "Trace to the target, 3 times",
             "trace-30-hops": "Trace into a routing loop: 30 hops at once, 3 times",
             "lookup": "Lookup blocked in the resolver (silent name server)"}
    rows = []
    for line in read(folder, "stall").splitlines():
        if not line.startswith("stall "):
            continue
        phase = line.split()[1]
        fields = {key: float(value) for key, value in re.findall(r"(\w+)=([0-9.]+)", line)}
        worst = fields["worst_delay_ms"]
        extra = f", {int(fields['hops'])} hop lines" if "hops" in fields else ""
        rows.append(f"| {names.get(phase, phase)} | {fields['run_ms']:.0f}{extra} "
                    f"| {int(fields['ticks'])} | {fields['p99_delay_ms']:.1f} | {worst:.1f} "
                    f"| {verdict(worst <= TARGETS['tick_delay'])} |")
    return "\n".join([
        "### 3. GUI-thread responsiveness (a 10 ms wxTimer; delay = how late a tick came, ms)",
        "",
        f"Target: no tick later than {TARGETS['tick_delay']:g} ms.",
        "",
        "| while | phase length (ms) | ticks | 99th percentile delay | worst delay | target |",
        "|---|---|---|---|---|---|",
        *rows,
    ])


def startup(folder):
    text = read(folder, "startup")
    cells = {}
    for program in ("kestrix", "empty"):
        lines = "\n".join(line for line in text.splitlines() if line.startswith(program + " "))
        # Ended by SIGTERM once shown.
        runs = measured(lines, program, exit_code=143)
        cells[program] = {"shown": median([r["shown_ms"] for r in runs]),
                          "rss": median([r["maxrss_kb"] for r in runs]) / 1024,
                          "runs": len(runs)}
    k, e = cells["kestrix"], cells["empty"]
    shown_ratio = k["shown"] / e["shown"]
    rss_ratio = k["rss"] / e["rss"]
    return "\n".join([
        "### 4. Start-up and footprint (median of runs; alternating programs)",
        "",
        "Time from fork/exec to the X server's MapNotify of the first top-level window; "
        "peak resident memory of the process, ended 300 ms after its window appeared.",
        "",
        "| figure | Kestrix | empty wxDialog | ratio | target | |",
        "|---|---|---|---|---|---|",
        f"| exec to window shown (ms) | {k['shown']:.0f} | {e['shown']:.0f} | {shown_ratio:.2f} "
        f"| ≤ {TARGETS['startup_ratio']:.2f} | {verdict(shown_ratio <= TARGETS['startup_ratio'])} |",
        f"| peak resident memory (MiB) | {k['rss']:.1f} | {e['rss']:.1f} | {rss_ratio:.2f} "
        f"| ≤ {TARGETS['memory_ratio']:.2f} | {verdict(rss_ratio <= TARGETS['memory_ratio'])} |",
        f"| runs | {k['runs']} | {e['runs']} | | | |",
    ])


def ping_run(folder):
    kestrix = measured(read(folder, "ping-kestrix"), "Kestrix's Ping")[0]
    iputils = measured(read(folder, "ping-iputils"), "ping")[0]
    dialog = {key: float(value) for key, value in
              re.findall(r"(\w+)=([0-9.]+)", read(folder, "ping-dialog"))}
    replies = len(re.findall(r"^Reply from", read(folder, "ping-kestrix"), re.M))
    ping_replies = len(re.findall(r"bytes from", read(folder, "ping-iputils")))

    def cpu(run):
        return run["user_ms"] + run["sys_ms"]

    rows = [
        f"| Kestrix engine (Pinger, EchoExchange) | {replies} | {kestrix['wall_ms']:.0f} "
        f"| {cpu(kestrix):.1f} | {cpu(kestrix) / cpu(iputils):.2f} "
        f"| {kestrix['wall_ms'] / iputils['wall_ms']:.3f} |",
        f"| Kestrix dialog (whole GUI process during the Ping) | {int(dialog['replies'])} "
        f"| {dialog['wall_ms']:.0f} | {dialog['cpu_ms']:.1f} | {dialog['cpu_ms'] / cpu(iputils):.2f} "
        f"| {dialog['wall_ms'] / iputils['wall_ms']:.3f} |",
        f"| ping -c 10 -i 1 | {ping_replies} | {iputils['wall_ms']:.0f} | {cpu(iputils):.1f} "
        f"| 1 | 1 |",
    ]
    return "\n".join([
        "### 5. A Ping of 10 requests to the target (CPU = user + system)",
        "",
        "| program | replies | wall (ms) | CPU (ms) | CPU ratio to ping | wall ratio to ping |",
        "|---|---|---|---|---|---|",
        *rows,
    ])


def trace(folder):
    rows = []
    for label, name in (("normal", "all routers answer"),
                        ("silent-r2", "r2 drops its time-exceeded")):
        kestrix = median([r["wall_ms"] for r in
                          measured(read(folder, f"trace-{label}-kestrix"), "Kestrix's Trace")])
        traceroute = median([r["wall_ms"] for r in
                             measured(read(folder, f"trace-{label}-traceroute"), "traceroute")])
        rows.append(f"| {name} | {kestrix:.0f} | {traceroute:.0f} | {kestrix / traceroute:.1f} |")
    return "\n".join([
        "### 6. Trace to the 4-hop target (wall ms, median of 3 runs)",
        "",
        "Kestrix probes one at a time and waits up to 1 s for each; traceroute sends its "
        "probes in parallel. Reported, no target.",
        "",
        "| route | Kestrix | traceroute -I -q 3 | ratio |",
        "|---|---|---|---|",
        *rows,
    ])


def machine():
    model = "unknown"
    with open("/proc/cpuinfo", encoding="utf-8") as handle:
        for line in handle:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo", encoding="utf-8") as handle:
        memory_kb = int(handle.readline().split()[1])
    return "\n".join([
        "| | |",
        "|---|---|",
        f"| CPU | {model} |",
        f"| cores | {os.cpu_count()} |",
        f"| memory | {memory_kb / 1024 / 1024:.1f} GiB |",
        f"| kernel | {platform.system()} {platform.release()} |",
        f"| date | {datetime.datetime.now().astimezone().strftime('%Y-%m-%d %H:%M %Z')} |",
        f"| ping | {version(['ping', '-V'])} |",
        f"| traceroute | {version(['traceroute', '--version'])} |",
        f"| wxWidgets | {version(['wx-config', '--version'])} |",
    ])


def version(command):
    """The first line a tool prints about its version."""
    result = subprocess.run(command, capture_output=True, text=True, check=False)
    lines = (result.stdout or result.stderr).strip().splitlines()
    return lines[0] if lines else "unknown"


def main():
    if len(sys.argv) != 3:
        raise SystemExit("usage: report.py RAW_FOLDER OUTPUT_FILE")
    folder, output = sys.argv[1:]
    table = "\n\n".join([round_trip(folder), stop_latency(folder), responsiveness(folder),
                         startup(folder), ping_run(folder), trace(folder)])
    print(table)
    with open(output, "w", encoding="utf-8") as handle:
        handle.write("\n\n".join([
            "# Benchmarks",
            "Written by `bash bench/run.sh`, which measured every figure below in one run "
            "on a network of namespaces it built (client – r1 – r2 – r3 – target), with "
            "Kestrix and the programs it is compared with taking turns.",
            "## Machine",
            machine(),
            "## Figures",
            table,
        ]) + "\n")


if __name__ == "__main__":
    main()
