// The real main dialog on an X display, driven through its button handlers
// by the GUI thread's own event loop, for the measurements that only the
// window shows. Its modes and what each prints are listed in kModes below
// (and by running it without arguments).
//
// Responsiveness lines: "stall PHASE ticks=N worst_delay_ms=D p99_delay_ms=P
// run_ms=R [hops=H]", a delay being how much later than its 10 ms a tick came.

#include "DialogControls.h"
#include "MainDialog.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/tokenzr.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Fractional milliseconds, so sub-millisecond delays keep their size.
double MsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// User plus system CPU time of the process, across all its threads, in milliseconds; PingCpu uses
// the difference between two readings.
double CpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// A done check that never holds, so the phase ends only at its time limit.
bool Never() { return false; }

// The probe timer's period; each tick's delay is how far it lagged behind this.
constexpr int kProbeMs = 10;

class BenchApp : public wxApp {
public:
    // Nothing to set up here; main builds the dialog through DialogBench.
    bool OnInit() override { return true; }
};

// Steps scheduled at times from the start of a phase, run by a timer on the
// GUI thread.
struct Step {
    int atMs;
    std::function<void()> action;
};

// Owns the dialog and drives it in phases, each one a nested event loop ended either by its done
// check at idle time or by the limit timer. All three timers deliver their events to this handler.
class DialogBench : public wxEvtHandler {
public:
    DialogBench()
        : dialog(new MainDialog(nullptr, wxID_ANY, "Kestrix", wxDefaultPosition, wxDefaultSize,
                                wxDEFAULT_DIALOG_STYLE)),
          stepTimer(this),
          limitTimer(this),
          probeTimer(this) {
        results = ResultsArea(dialog);
        // Idle events go to windows rather than to a plain handler, so the done check listens on
        // the dialog.
        dialog->Bind(wxEVT_IDLE, &DialogBench::OnIdle, this);
        Bind(wxEVT_TIMER, &DialogBench::OnStep, this, stepTimer.GetId());
        Bind(wxEVT_TIMER, &DialogBench::OnLimit, this, limitTimer.GetId());
        Bind(wxEVT_TIMER, &DialogBench::OnProbe, this, probeTimer.GetId());
        // Shown without a modal loop, so a close through EndDialog would only hide the dialog.
        dialog->Show();
        Settle(300);
    }

    // Unbound first so no idle event reaches the bench while the dialog is destroyed; the dialog's
    // destructor waits for any worker and any stopper.
    ~DialogBench() override {
        dialog->Unbind(wxEVT_IDLE, &DialogBench::OnIdle, this);
        delete dialog;
    }

    DialogBench(const DialogBench&) = delete;
    DialogBench& operator=(const DialogBench&) = delete;

    bool StopLatency(const wxString& target, const wxString& silent, int runs) {
        if (!LookUp(target)) {
            return false;
        }
        for (int run = 0; run < runs; ++run) {
            // Offsets spread from 10 ms onwards: with runs = 5 they are 10, 245, 480, 715 and 950.
            // With runs = 1, the max with 1 avoids dividing by zero and gives 10.
            const int offset = 10 + run * 940 / std::max(runs - 1, 1);
            Click(MainDialog::kPingId);
            // Waiting for the first reply means the Stop comes after a completed exchange, during
            // the pause.
            if (!RunPhase(3000, {},
                          [this] { return results->GetValue().Contains("Reply from"); })) {
                std::fprintf(stderr, "no reply from %s\n", target.utf8_string().c_str());
                return false;
            }
            if (!StopAt(offset, "pause")) {
                return false;
            }
        }
        // The silent host must still resolve; its pings then wait for their time-outs, which is
        // when these Stops land, starting at 5 ms.
        if (!LookUp(silent)) {
            return false;
        }
        for (int run = 0; run < runs; ++run) {
            Click(MainDialog::kPingId);
            if (!StopAt(5 + run * 940 / std::max(runs - 1, 1), "timeout")) {
                return false;
            }
        }
        return true;
    }

    bool PingCpu(const wxString& target) {
        if (!LookUp(target)) {
            return false;
        }
        const double cpuBefore = CpuMs();
        const Clock::time_point start = Clock::now();
        Click(MainDialog::kPingId);
        // A Ping that has not finished after 20 s prints nothing and fails the mode.
        if (!RunPhase(20000, {}, IdleCheck())) {
            return false;
        }
        const double wall = MsBetween(start, Clock::now());
        const double cpu = CpuMs() - cpuBefore;
        std::printf("dialog-ping wall_ms=%.1f cpu_ms=%.1f replies=%d\n", wall, cpu,
                    Count("Reply from"));
        return true;
    }

    bool Responsiveness(const wxString& target, const wxString& looped) {
        // A two-second baseline with no operation running and no steps.
        Measure("idle", 2000, {}, Never);
        if (!LookUp(target)) {
            return false;
        }
        // Stop comes 3.5 s after Ping, and the phase ends once the completion update has enabled
        // Lookup again.
        Measure("ping", 6000,
                {{50, [this] { Click(MainDialog::kPingId); }},
                 {3550, [this] { Click(MainDialog::kStopId); }}},
                IdleCheck());
        // Three Trace clicks one second apart, from 50 ms; the phase can end only after the last
        // click has run.
        Measure("trace", 10000, ClickThrice(MainDialog::kTraceId), IdleCheck());
        if (!LookUp(looped)) {
            return false;
        }
        Measure("trace-30-hops", 10000, ClickThrice(MainDialog::kTraceId), IdleCheck());
        return true;
    }

    bool LookupStall(const wxString& name) {
        // A UDP socket bound to loopback port 53 that is never read or answered, so a resolver
        // query sent there gets no reply.
        const int server = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // When socket fails, bind is never attempted, and either failure fails the mode.
        if (server < 0 ||
            bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            std::perror("silent name server");
            return false;
        }
        HostInput()->ChangeValue(name);
        Measure("lookup", 15000, {{50, [this] { Click(MainDialog::kLookupId); }}}, IdleCheck());
        close(server);
        return true;
    }

private:
    wxTextCtrl* HostInput() const {
        // Null when the window with that id is not a text control.
        return dynamic_cast<wxTextCtrl*>(dialog->FindWindow(MainDialog::kHostInputId));
    }

    // The completion update of every operation enables Lookup again.
    bool Idle() const { return dialog->FindWindow(MainDialog::kLookupId)->IsEnabled(); }

    std::function<bool()> IdleCheck() const {
        return [this] { return Idle(); };
    }

    // Counts lines, not matches: a line containing `text` twice still counts once.
    int Count(const wxString& text) const {
        int count = 0;
        for (const wxString& line : wxSplit(results->GetValue(), '\n')) {
            count += line.Contains(text) ? 1 : 0;
        }
        return count;
    }

    // A click that cannot be made is only reported, and the phase goes on.
    void Click(int id) {
        if (!PressButton(dialog, id)) {
            std::fprintf(stderr, "button %d cannot be clicked\n", id);
        }
    }

    bool LookUp(const wxString& text) {
        HostInput()->ChangeValue(text);
        Click(MainDialog::kLookupId);
        // Success needs both the completion update and Ping enabled. A Lookup that found nothing
        // leaves Ping disabled, because StartOperation disabled it.
        if (!RunPhase(15000, {}, IdleCheck()) ||
            !dialog->FindWindow(MainDialog::kPingId)->IsEnabled()) {
            std::fprintf(stderr, "lookup of %s failed\n", text.utf8_string().c_str());
            return false;
        }
        return true;
    }

    std::vector<Step> ClickThrice(int id) {
        // Clicks at 50, 1050 and 2050 ms from the start of the phase.
        return {{50, [this, id] { Click(id); }},
                {1050, [this, id] { Click(id); }},
                {2050, [this, id] { Click(id); }}};
    }

    // Clicks Stop `offsetMs` from now and reports the time from the click to
    // the completion update.
    bool StopAt(int offsetMs, const char* during) {
        // Set by the step when Stop is clicked; OnIdle sets doneAt when the completion is seen,
        // and the gap between them is the printed latency.
        Clock::time_point clicked;
        const auto stop = [this, &clicked] {
            clicked = Clock::now();
            Click(MainDialog::kStopId);
        };
        // The limit leaves 3 s after the click for the completion to arrive.
        if (!RunPhase(offsetMs + 3000, {{offsetMs, stop}}, IdleCheck())) {
            std::fprintf(stderr, "no completion after Stop during the %s\n", during);
            return false;
        }
        std::printf("stop %s %d %.1f\n", during, offsetMs, MsBetween(clicked, doneAt));
        std::fflush(stdout);
        return true;
    }

    void Measure(const char* phase, int limitMs, std::vector<Step> plan,
                 std::function<bool()> done) {
        delays.clear();
        // The first tick is measured from here, just before the probe timer starts.
        lastTick = Clock::now();
        probeTimer.Start(kProbeMs);
        const Clock::time_point start = Clock::now();
        // The outcome of the phase is ignored, so a phase that hits its limit still prints its
        // line.
        RunPhase(limitMs, std::move(plan), std::move(done));
        const double runMs = MsBetween(start, Clock::now());
        probeTimer.Stop();
        std::sort(delays.begin(), delays.end());
        const double worst = delays.empty() ? 0 : delays.back();
        // For 200 sorted delays, index 198 is the 199th smallest. With 100 or fewer delays the
        // index is the last one, so p99 equals the worst delay.
        const double p99 = delays.empty() ? 0 : delays[delays.size() * 99 / 100];
        std::printf("stall %s ticks=%zu worst_delay_ms=%.1f p99_delay_ms=%.1f run_ms=%.0f", phase,
                    delays.size(), worst, p99, runMs);
        // A prefix match, so both "trace" and "trace-30-hops" print hops, counted as result lines
        // containing " ms ".
        if (std::strncmp(phase, "trace", 5) == 0) {
            std::printf(" hops=%d", Count(" ms "));
        }
        std::printf("\n");
        std::fflush(stdout);
    }

    // Runs the event loop for `ms`, so the window is mapped and painted.
    void Settle(int ms) { RunPhase(ms, {}, Never); }

    // Runs the event loop until every step has run and `done` holds, checked
    // whenever the loop goes idle, or until `limitMs` has passed. True when
    // `done` held.
    bool RunPhase(int limitMs, std::vector<Step> plan, std::function<bool()> done) {
        // A fresh nested loop for each phase; `running` lets the limit timer and OnIdle exit it.
        wxGUIEventLoop loop;
        steps = std::move(plan);
        nextStep = 0;
        phaseDone = std::move(done);
        finished = false;
        phaseStart = Clock::now();
        running = &loop;
        ScheduleStep();
        limitTimer.StartOnce(limitMs);
        loop.Run();
        // Cleared before the timers stop, so a limit event handled after the loop has ended finds
        // nothing to exit.
        running = nullptr;
        limitTimer.Stop();
        stepTimer.Stop();
        // Only OnIdle sets `finished`, so a phase ended by its limit returns false.
        return finished;
    }

    void ScheduleStep() {
        if (nextStep < steps.size()) {
            // Due times count from the phase start, so a late step does not delay the ones after
            // it. For example, a step at 1050 ms with 1047.3 ms elapsed gets 2 ms, and an overdue
            // step gets the 1 ms minimum.
            const double due = steps[nextStep].atMs - MsBetween(phaseStart, Clock::now());
            stepTimer.StartOnce(std::max(1, static_cast<int>(due)));
        }
    }

    void OnStep(wxTimerEvent&) {
        // The index advances before the action runs, so ScheduleStep picks the following step.
        steps[nextStep++].action();
        ScheduleStep();
    }

    void OnLimit(wxTimerEvent&) {
        if (running != nullptr) {
            running->Exit();
        }
    }

    void OnProbe(wxTimerEvent&) {
        const Clock::time_point now = Clock::now();
        // A tick that came slightly early counts as no delay rather than a negative one.
        delays.push_back(std::max(0.0, MsBetween(lastTick, now) - kProbeMs));
        lastTick = now;
    }

    void OnIdle(wxIdleEvent& event) {
        // Skipped, so the dialog still gets its own idle processing.
        event.Skip();
        // The done check is consulted only after every step has run, so a state from before the
        // last click cannot end the phase.
        if (running != nullptr && !finished && nextStep == steps.size() && phaseDone()) {
            doneAt = Clock::now();
            finished = true;
            running->Exit();
        }
    }

    MainDialog* dialog;
    wxTextCtrl* results = nullptr;
    wxTimer stepTimer;
    wxTimer limitTimer;
    wxTimer probeTimer;

    wxGUIEventLoop* running = nullptr;
    std::vector<Step> steps;
    size_t nextStep = 0;
    std::function<bool()> phaseDone;
    bool finished = false;
    Clock::time_point phaseStart;
    Clock::time_point doneAt;

    Clock::time_point lastTick;
    std::vector<double> delays;
};

// Each mode with the arguments it takes after its name and what it does.
struct Mode {
    const char* name;
    const char* arguments;
    const char* what;
    std::function<bool(DialogBench&, const std::vector<wxString>&)> run;
};

const Mode kModes[] = {
    {"stop-latency", "TARGET SILENT RUNS",
     "Stop clicked during Ping's pause (Ping of TARGET, which answers) and during an\n"
     "exchange waiting for its time-out (Ping of SILENT), RUNS times each at offsets\n"
     "spread over the pause or the time-out; prints \"stop pause|timeout OFFSET_MS\n"
     "LATENCY_MS\" from the click to the completion update.",
     [](DialogBench& bench, const std::vector<wxString>& a) {
         return bench.StopLatency(a[1], a[2], wxAtoi(a[3]));
     }},
    {"ping-cpu", "TARGET",
     "One whole Ping; prints \"dialog-ping wall_ms=W cpu_ms=C replies=N\", the\n"
     "process's CPU time during the run.",
     [](DialogBench& bench, const std::vector<wxString>& a) { return bench.PingCpu(a[1]); }},
    {"responsiveness", "TARGET LOOPED",
     "A 10 ms timer on the GUI thread while nothing runs, while a Ping of TARGET runs\n"
     "and is stopped, while Traces of TARGET run, and while Traces of LOOPED (a routing\n"
     "loop: 30 hops answered at once) run.",
     [](DialogBench& bench, const std::vector<wxString>& a) {
         return bench.Responsiveness(a[1], a[2]);
     }},
    {"lookup-stall", "NAME",
     "The same timer while a Lookup of NAME blocks in the resolver; a silent server\n"
     "on 127.0.0.1:53 is held open for the run.",
     [](DialogBench& bench, const std::vector<wxString>& a) { return bench.LookupStall(a[1]); }},
};

const Mode* FindMode(const std::vector<wxString>& arguments) {
    for (const Mode& mode : kModes) {
        // "TARGET SILENT RUNS" splits into 3 words, so stop-latency expects 4 arguments, its name
        // included.
        const size_t count = 1 + wxSplit(mode.arguments, ' ').size();
        if (!arguments.empty() && arguments[0] == mode.name && arguments.size() == count) {
            return &mode;
        }
    }
    return nullptr;
}

int Usage(const char* program) {
    std::fprintf(stderr, "usage:\n");
    for (const Mode& mode : kModes) {
        std::fprintf(stderr, "  %s %s %s\n%s\n\n", program, mode.name, mode.arguments, mode.what);
    }
    // Exit status 2 for wrong arguments, kept apart from the status 1 that a failed run returns.
    return 2;
}

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv) {
    // Arguments are checked before the toolkit starts, so a wrong command line prints the usage
    // without needing a display.
    const std::vector<wxString> arguments(argv + 1, argv + argc);
    const Mode* mode = FindMode(arguments);
    if (mode == nullptr) {
        return Usage(argv[0]);
    }
    if (!wxEntryStart(argc, argv)) {
        return 1;
    }
    wxTheApp->CallOnInit();
    bool completed = false;
    {
        DialogBench bench;
        completed = mode->run(bench, arguments);
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return completed ? 0 : 1;
}
