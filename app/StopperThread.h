#ifndef KESTRIX_APP_STOPPERTHREAD_H
#define KESTRIX_APP_STOPPERTHREAD_H

#include <wx/thread.h>

#include <cstdint>
#include <memory>

class OperationThread;
class ThreadRegistry;

// Cancels a worker and waits for its end, so the GUI thread never waits.
class StopperThread : public wxThread {
public:
    explicit StopperThread(std::shared_ptr<ThreadRegistry> registry);
    ~StopperThread() override;

    void SetTarget(OperationThread* thread, uint64_t ticket);

protected:
    ExitCode Entry() override;

private:
    OperationThread* m_target;
    uint64_t m_ticket;
    std::shared_ptr<ThreadRegistry> m_registry;
};

#endif
