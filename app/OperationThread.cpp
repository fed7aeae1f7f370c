#include "OperationThread.h"

#include "MainDialog.h"
#include "ThreadRegistry.h"

#include <chrono>

OperationThread::OperationThread(std::shared_ptr<ThreadRegistry> registry)
    : wxThread(wxTHREAD_DETACHED),
      m_owner(nullptr),
      m_kind(0),
      m_result(false),
      m_pauseWake(m_pauseMutex),
      m_stopAsked(false),
      m_registry(std::move(registry)) {}

OperationThread::~OperationThread() { m_registry->RemoveWorker(this); }

void OperationThread::SetKind(int kind) { m_kind = kind; }

void OperationThread::SetOwner(MainDialog* dialog) { m_owner = dialog; }

void OperationThread::SetLookupText(const wxString& text) { m_lookupText = text; }

bool OperationThread::StopRequested() { return TestDestroy(); }

void OperationThread::PauseMs(unsigned milliseconds) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    wxMutexLocker lock(m_pauseMutex);
    for (Clock::time_point now = Clock::now(); !m_stopAsked && now < deadline; now = Clock::now()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        m_pauseWake.WaitTimeout(static_cast<unsigned long>(left.count()));
    }
}

// Runs on the thread that asks for the stop, after the worker is marked as
// cancelled: a pause in progress ends now instead of at its next slice.
void OperationThread::OnDelete() {
    wxMutexLocker lock(m_pauseMutex);
    m_stopAsked = true;
    m_pauseWake.Broadcast();
}

wxThread::ExitCode OperationThread::Entry() {
    switch (m_kind) {
        case kPing:
            m_result = m_owner->RunPing(this);
            break;
        case kLookup:
            m_result = m_owner->RunLookup(m_lookupText);
            break;
        case kTrace:
            m_result = m_owner->RunTrace(this);
            break;
    }
    return nullptr;
}

void OperationThread::OnExit() {
    // Queued behind every text the operation appended, so the buttons change
    // only once all output is in the results area. Kind and result travel by
    // value: this object may be gone when the update runs.
    if (m_kind == kLookup) {
        m_owner->CallAfter(&MainDialog::FinishLookup, m_result);
    } else if (m_kind == kPing || m_kind == kTrace) {
        m_owner->CallAfter(&MainDialog::FinishPingOrTrace);
    }
}
