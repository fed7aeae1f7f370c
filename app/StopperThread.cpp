/*
 * A detached thread that is counted by the shared registry from construction to destruction. On
 * its own thread it cancels one ticketed worker and blocks until that worker ends, so the GUI
 * thread never waits.
 */
#include "StopperThread.h"

#include "ThreadRegistry.h"

StopperThread::StopperThread(std::shared_ptr<ThreadRegistry> registry)
    : wxThread(wxTHREAD_DETACHED), m_target(nullptr), m_ticket(0), m_registry(std::move(registry)) {
    m_registry->AddStopper();
}

StopperThread::~StopperThread() { m_registry->RemoveStopper(); }

void StopperThread::SetTarget(OperationThread* thread, uint64_t ticket) {
    m_target = thread;
    m_ticket = ticket;
}

wxThread::ExitCode StopperThread::Entry() {
    m_registry->CancelAndWait(m_target, m_ticket);
    return nullptr;
}
