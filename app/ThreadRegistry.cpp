/*
 * Holds at most one registered worker, its ticket and a count of stoppers under one mutex. Every
 * change that can end a wait broadcasts on `changed`, and each wait loops until its own condition
 * holds. Workers remove themselves in their destructors.
 */
#include "ThreadRegistry.h"

#include "OperationThread.h"

ThreadRegistry::ThreadRegistry() : changed(mutex) {}

uint64_t ThreadRegistry::AddWorker(OperationThread* newWorker) {
    wxMutexLocker lock(mutex);
    worker = newWorker;
    // Tickets increase with every worker, so a stale ticket never matches a newer worker.
    workerTicket = nextTicket++;
    return workerTicket;
}

void ThreadRegistry::RemoveWorker(OperationThread* endingWorker) {
    wxMutexLocker lock(mutex);
    if (worker == endingWorker) {
        worker = nullptr;
        changed.Broadcast();
    }
}

void ThreadRegistry::AddStopper() {
    wxMutexLocker lock(mutex);
    ++stoppers;
}

void ThreadRegistry::RemoveStopper() {
    wxMutexLocker lock(mutex);
    --stoppers;
    changed.Broadcast();
}

void ThreadRegistry::CancelAndWait(OperationThread* target, uint64_t ticket) {
    wxMutexLocker lock(mutex);
    if (worker != target || workerTicket != ticket) {
        return;
    }
    target->Delete();
    // Broadcasts also come from stoppers ending, so the condition is checked again after every
    // wake-up.
    while (worker == target && workerTicket == ticket) {
        changed.Wait();
    }
}

void ThreadRegistry::CancelAllAndWait() {
    wxMutexLocker lock(mutex);
    if (worker != nullptr) {
        worker->Delete();
    }
    while (worker != nullptr || stoppers > 0) {
        changed.Wait();
    }
}
