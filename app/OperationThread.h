#ifndef KESTRIX_APP_OPERATIONTHREAD_H
#define KESTRIX_APP_OPERATIONTHREAD_H

#include <wx/string.h>
#include <wx/thread.h>

#include <memory>

class MainDialog;
class ThreadRegistry;

enum OperationKind { kPing = 1, kLookup = 2, kTrace = 3 };

// Runs one operation of the dialog on a detached thread and deletes itself
// when done.
class OperationThread : public wxThread {
public:
    explicit OperationThread(std::shared_ptr<ThreadRegistry> registry);

    void SetKind(int kind);
    void SetOwner(MainDialog* dialog);
    // The text a Lookup resolves, read from the window when it started.
    void SetLookupText(const wxString& text);
    // Only on the worker's own thread.
    bool StopRequested();
    // Sleeps on the worker's own thread, waking early when a stop is asked for.
    void PauseMs(unsigned milliseconds);
    ~OperationThread() override;

protected:
    void OnDelete() override;
    void OnExit() override;
    ExitCode Entry() override;

private:
    MainDialog* m_owner;
    int m_kind;
    bool m_result;
    wxString m_lookupText;
    wxMutex m_pauseMutex;
    wxCondition m_pauseWake;
    bool m_stopAsked;
    std::shared_ptr<ThreadRegistry> m_registry;
};

#endif
