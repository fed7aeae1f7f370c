#ifndef KESTRIX_APP_THREADREGISTRY_H
#define KESTRIX_APP_THREADREGISTRY_H

#include <wx/thread.h>

#include <cstdint>

class OperationThread;

// Knows which worker is alive and how many stoppers run, so that nobody
// reaches a detached thread object after it has deleted itself: a worker
// leaves the registry in its destructor, under the registry's lock, and every
// cancel happens under that same lock.
class ThreadRegistry {
public:
    ThreadRegistry();

    // Called before the worker runs; returns the ticket that names this worker.
    uint64_t AddWorker(OperationThread* worker);
    void RemoveWorker(OperationThread* worker);
    void AddStopper();
    void RemoveStopper();

    // Cancels the worker if it is still the one registered under `ticket`,
    // then waits until it has ended.
    void CancelAndWait(OperationThread* worker, uint64_t ticket);
    // Cancels whatever worker runs and waits for it and for every stopper.
    void CancelAllAndWait();

private:
    wxMutex mutex;
    wxCondition changed;
    OperationThread* worker = nullptr;
    uint64_t workerTicket = 0;
    uint64_t nextTicket = 1;
    int stoppers = 0;
};

#endif
