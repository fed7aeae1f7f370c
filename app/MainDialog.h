#ifndef KESTRIX_APP_MAINDIALOG_H
#define KESTRIX_APP_MAINDIALOG_H

#include "OperationIo.h"

#include <wx/dialog.h>
#include <wx/icon.h>

#include <cstdint>
#include <memory>

class HostRecord;
class OperationThread;
class ThreadRegistry;
class wxButton;
class wxTextCtrl;

// The application's only top-level window: the host input, what the last
// Lookup resolved, the results area and the buttons that run operations.
class MainDialog : public wxDialog {
public:
    enum ControlId {
        kPingId = 6001,
        kClearId = 6002,
        kCloseId = 6003,
        kAboutId = 6004,
        kLookupId = 6005,
        kStopId = 6006,
        kTraceId = 6007,
        kHostInputId = 6008,
    };

    MainDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
               const wxSize& size, long style);
    ~MainDialog() override;

    void SetIcon(const wxIcon& icon);

    // Operations, run on the worker thread.
    bool RunPing(OperationThread* thread);
    bool RunLookup(const wxString& text);
    bool RunTrace(OperationThread* thread);
    // Safe from any thread: the text reaches the results area on the GUI
    // thread, whole and in call order.
    void AppendResult(const wxString& text);

    // Completion updates, on the GUI thread.
    void FinishPingOrTrace();
    void FinishLookup(bool found);

private:
    void OnPing(wxCommandEvent& event);
    void OnLookup(wxCommandEvent& event);
    void OnTrace(wxCommandEvent& event);
    void OnClear(wxCommandEvent& event);
    void OnStop(wxCommandEvent& event);
    void OnClose(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnAbout(wxCommandEvent& event);

    void EndDialog();
    void StartOperation(int kind);
    void ResetResults();
    bool WorkerAlive() const;
    // The results area, stop check and pause that Ping and Trace run with.
    OperationIo IoFor(OperationThread* thread);

    std::unique_ptr<HostRecord> m_hostRecord;
    wxIcon m_icon;
    wxTextCtrl* m_ipAddressField;
    wxTextCtrl* m_hostNameField;
    wxTextCtrl* m_hostInput;
    wxTextCtrl* m_resultsArea;
    wxButton* m_pingButton;
    wxButton* m_traceButton;
    wxButton* m_lookupButton;
    wxButton* m_stopButton;
    wxButton* m_clearButton;
    OperationThread* m_thread;
    // Whether m_thread was started; it stays alive until its completion update.
    bool m_threadStarted;
    uint64_t m_threadTicket;
    std::shared_ptr<ThreadRegistry> m_threads;

    wxDECLARE_EVENT_TABLE();
};

#endif
