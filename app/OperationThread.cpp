#include "OperationThread.h"

#include "MainDialog.h"
#include "ThreadRegistry.h"

OperationThread::OperationThread(std::shared_ptr<ThreadRegistry> registry)
    : wxThread(wxTHREAD_DETACHED),
      m_owner(nullptr),
      m_kind(0),
      m_result(false),
      m_registry(std::move(registry)) {}

OperationThread::~OperationThread() { m_registry->RemoveWorker(this); }

void OperationThread::SetKind(int kind) { m_kind = kind; }

void OperationThread::SetOwner(MainDialog* dialog) { m_owner = dialog; }

void OperationThread::SetLookupText(const wxString& text) { m_lookupText = text; }

bool OperationThread::StopRequested() { return TestDestroy(); }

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
