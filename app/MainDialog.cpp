/*
 * Builds the main window and runs each Lookup, Ping or Trace on its own detached OperationThread.
 * The worker calls back into RunLookup, RunPing or RunTrace. Output reaches the results area
 * through AppendResult's queued calls, and a queued FinishLookup or FinishPingOrTrace re-enables
 * the buttons. m_hostRecord is written by a Lookup worker and read by later Ping and Trace workers
 * and by FinishLookup. Stop hands the cancel to a StopperThread, and the destructor cancels
 * everything and waits, both through the ThreadRegistry that workers and stoppers share.
 */
#include "MainDialog.h"

#include "AboutDialog.h"
#include "AccessibleName.h"
#include "EchoExchange.h"
#include "HostRecord.h"
#include "OperationIo.h"
#include "OperationThread.h"
#include "Pinger.h"
#include "StopperThread.h"
#include "ThreadRegistry.h"
#include "Tracer.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <initializer_list>

namespace {

// Design sizes in pixels; FitLabels may widen or heighten the labels beyond kLabelSize, never
// shrink them.
const wxSize kLabelSize(76, 14);
const wxSize kFieldSize(255, 23);
const wxSize kButtonSize(76, 23);
const wxSize kResultsSize(336, 155);
constexpr int kGap = 8;
constexpr int kButtonGap = 10;
constexpr int kBorder = 5;

// Right-aligned, so each label's text ends next to its field.
wxStaticText* MakeLabel(wxWindow* parent, const wxString& text) {
    return new wxStaticText(parent, wxID_ANY, text, wxDefaultPosition, kLabelSize, wxALIGN_RIGHT);
}

// GTK's fonts can be larger than the labels' design size, and a clipped or
// wrapped label would hide part of its text: all four grow alike, so the
// fields still line up.
void FitLabels(std::initializer_list<wxStaticText*> labels) {
    // IncTo keeps the larger value of each dimension: with best sizes 90x14 and 70x20, the shared
    // size becomes 90x20.
    wxSize size = kLabelSize;
    for (wxStaticText* label : labels) {
        size.IncTo(label->GetBestSize());
    }
    for (wxStaticText* label : labels) {
        label->SetMinSize(size);
    }
}

wxButton* MakeButton(wxWindow* parent, int id, const wxString& label, const wxString& tip) {
    auto* button = new wxButton(parent, id, label, wxDefaultPosition, kButtonSize);
    button->SetToolTip(tip);
    return button;
}

// Only the field has proportion 1, so it absorbs any extra width while the label and button keep
// their sizes.
wxBoxSizer* MakeRow(wxWindow* label, wxWindow* field, wxWindow* button) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(label);
    row->AddSpacer(kGap);
    row->Add(field, 1);
    row->AddSpacer(kGap);
    row->Add(button);
    return row;
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(MainDialog, wxDialog)
    EVT_BUTTON(MainDialog::kCloseId, MainDialog::OnClose)
    EVT_BUTTON(MainDialog::kAboutId, MainDialog::OnAbout)
    EVT_BUTTON(MainDialog::kPingId, MainDialog::OnPing)
    EVT_BUTTON(MainDialog::kLookupId, MainDialog::OnLookup)
    EVT_BUTTON(MainDialog::kClearId, MainDialog::OnClear)
    EVT_BUTTON(MainDialog::kTraceId, MainDialog::OnTrace)
    EVT_BUTTON(MainDialog::kStopId, MainDialog::OnStop)
    EVT_TEXT_ENTER(MainDialog::kHostInputId, MainDialog::OnLookup)
    EVT_CLOSE(MainDialog::OnClose)
wxEND_EVENT_TABLE()
    // clang-format on

    MainDialog::MainDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                           const wxPoint& pos, const wxSize& size, long style)
    : m_ipAddressField(nullptr),
      m_hostNameField(nullptr),
      m_hostInput(nullptr),
      m_resultsArea(nullptr),
      m_pingButton(nullptr),
      m_traceButton(nullptr),
      m_lookupButton(nullptr),
      m_stopButton(nullptr),
      m_clearButton(nullptr),
      m_thread(nullptr),
      m_threadStarted(false),
      m_threadTicket(0),
      m_threads(std::make_shared<ThreadRegistry>()) {
    // GTK would offer a maximise button for a resizable window; this one has none.
    Create(parent, id, title, pos, size, (style | wxDEFAULT_FRAME_STYLE) & ~wxMAXIMIZE_BOX);
    // wxID_NONE makes the Escape key do nothing, so the dialog closes only through Close or the
    // window's close box.
    SetEscapeId(wxID_NONE);
    // The read-only fields and the results area take the panel colour, which sets them apart from
    // the editable host input.
    const wxColour panelColour = GetBackgroundColour();

    wxStaticText* hostLabel = MakeLabel(this, "Host or IP:");
    m_hostInput = new wxTextCtrl(this, kHostInputId, wxEmptyString, wxDefaultPosition, kFieldSize,
                                 wxTE_PROCESS_ENTER);
    m_hostInput->SetFocus();
    m_hostInput->SetToolTip("Enter Host name or Ip address to lookup");
    m_lookupButton = MakeButton(this, kLookupId, "Lookup", "Lookup specified Host or Ip");
    // The default button answers Enter; wxTE_PROCESS_ENTER also routes Enter in the host field to
    // OnLookup through EVT_TEXT_ENTER.
    m_lookupButton->SetDefault();
    wxBoxSizer* hostRow = MakeRow(hostLabel, m_hostInput, m_lookupButton);

    wxStaticText* addressLabel = MakeLabel(this, "IP Address:");
    m_ipAddressField =
        new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, kFieldSize, wxTE_READONLY);
    m_ipAddressField->SetBackgroundColour(panelColour);
    m_pingButton = MakeButton(this, kPingId, "Ping", "Ping resolved host");
    // Ping and Trace stay disabled until FinishLookup reports a host with addresses.
    m_pingButton->Disable();
    wxBoxSizer* addressRow = MakeRow(addressLabel, m_ipAddressField, m_pingButton);

    wxStaticText* nameLabel = MakeLabel(this, "Host Name:");
    m_hostNameField =
        new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, kFieldSize, wxTE_READONLY);
    m_hostNameField->SetBackgroundColour(panelColour);
    m_traceButton = MakeButton(this, kTraceId, "Trace", "Trace route resolved host");
    m_traceButton->Disable();
    wxBoxSizer* nameRow = MakeRow(nameLabel, m_hostNameField, m_traceButton);

    wxStaticText* resultsLabel = MakeLabel(this, "Results:");
    m_stopButton = MakeButton(this, kStopId, "Stop", "Stop operation");
    // Stop is enabled only by StartOperation and disabled again by Stop itself or by either
    // completion update.
    m_stopButton->Disable();
    m_clearButton = MakeButton(this, kClearId, "Clear", "Clear results");
    wxButton* aboutButton = MakeButton(this, kAboutId, "About", "About Kestrix");
    wxButton* closeButton = MakeButton(this, kCloseId, "Close", "Close Kestrix");
    auto* buttonColumn = new wxBoxSizer(wxVERTICAL);
    buttonColumn->Add(resultsLabel);
    // A stretching spacer between the label and the buttons pushes the buttons to the bottom of
    // the column.
    buttonColumn->Add(0, kBorder, 1);
    buttonColumn->Add(m_stopButton);
    buttonColumn->AddSpacer(kButtonGap);
    buttonColumn->Add(m_clearButton);
    buttonColumn->AddSpacer(kButtonGap);
    buttonColumn->Add(aboutButton);
    buttonColumn->AddSpacer(kButtonGap);
    buttonColumn->Add(closeButton);

    m_resultsArea = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, kResultsSize,
                                   wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL);
    m_resultsArea->SetBackgroundColour(panelColour);
    auto* resultsRow = new wxBoxSizer(wxHORIZONTAL);
    // wxEXPAND lets the button column take the full height of the results row, which its
    // stretching spacer relies on.
    resultsRow->Add(buttonColumn, 0, wxEXPAND);
    resultsRow->AddSpacer(kGap);
    resultsRow->Add(m_resultsArea, 1, wxEXPAND);

    auto* group = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, "Information"), wxVERTICAL);
    group->Add(hostRow, 0, wxEXPAND | wxALL, kBorder);
    group->Add(addressRow, 0, wxEXPAND | wxALL, kBorder);
    group->Add(nameRow, 0, wxEXPAND | wxALL, kBorder);
    group->Add(resultsRow, 1, wxEXPAND | wxALL, kBorder);

    // Called once all four labels exist, so they share one size and the fields start at the same
    // x.
    FitLabels({hostLabel, addressLabel, nameLabel, resultsLabel});
    // Each field's accessible name is taken from the label beside it.
    AccessibleName::FromLabel(m_hostInput, hostLabel);
    AccessibleName::FromLabel(m_ipAddressField, addressLabel);
    AccessibleName::FromLabel(m_hostNameField, nameLabel);
    AccessibleName::FromLabel(m_resultsArea, resultsLabel);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(group, 1, wxEXPAND | wxALL, kBorder);
    SetAutoLayout(true);
    SetSizer(top);
    // SetSizeHints makes the sizer's minimum the window's minimum; Fit then sizes the window to
    // it.
    top->SetSizeHints(this);
    top->Fit(this);

    SetWindowStyleFlag(GetWindowStyleFlag() | wxMINIMIZE_BOX);
}

MainDialog::~MainDialog() {
    // Closing never waits in the window: it is already hidden. The worker
    // may still be reading the host record, so it must end before the record goes.
    m_threads->CancelAllAndWait();
    m_hostRecord.reset();
}

// A copy is kept in m_icon, and an icon that is not valid is stored but never applied to the
// window.
void MainDialog::SetIcon(const wxIcon& icon) {
    m_icon = icon;
    if (m_icon.IsOk()) {
        wxDialog::SetIcon(m_icon);
    }
}

// Runs on the worker thread. Any previous record is freed before the new one is built. A name that
// resolves to no address returns false, which reaches FinishLookup as `found`.
bool MainDialog::RunLookup(const wxString& text) {
    m_hostRecord.reset();
    m_hostRecord = std::make_unique<HostRecord>(text);
    return m_hostRecord->HasAddresses();
}

OperationIo MainDialog::IoFor(OperationThread* thread) {
    // Text goes through AppendResult to the GUI thread, while the stop check and pause act on the
    // worker they were built for; StopRequested may only be called from that worker's own thread.
    return {[this](const wxString& text) { AppendResult(text); },
            [thread] { return thread->StopRequested(); },
            [thread](unsigned ms) { thread->PauseMs(ms); }};
}

// Relies on m_hostRecord from an earlier Lookup: the Ping button is enabled only after one found
// addresses. Only the first address is pinged.
bool MainDialog::RunPing(OperationThread* thread) {
    const OperationIo io = IoFor(thread);
    EchoExchange exchange(*m_hostRecord);
    return Pinger<EchoExchange>(exchange, m_hostRecord->FirstAddressText(), io).Run();
}

bool MainDialog::RunTrace(OperationThread* thread) {
    const OperationIo io = IoFor(thread);
    const HostRecord& host = *m_hostRecord;
    // The factory gives the Tracer a new EchoExchange on each call, all sharing this one sequence.
    // It captures `host` and `sequence` by reference, so it can be called only until Run returns.
    EchoSequence sequence;
    return Tracer<EchoExchange>(
               host.HostName(), host.FirstAddressText(),
               [&host, &sequence] { return std::make_unique<EchoExchange>(host, sequence); }, io)
        .Run();
}

void MainDialog::AppendResult(const wxString& text) {
    // A deep copy: the worker's string must share nothing with the GUI thread's.
    const wxString copy(text.wc_str());
    // Queued calls run on the GUI thread in the order they were made, so text from one operation
    // arrives whole and in sequence.
    CallAfter([this, copy] {
        // Moving to the end first keeps text at the end even after the user has clicked somewhere
        // inside the results.
        m_resultsArea->SetInsertionPointEnd();
        m_resultsArea->WriteText(copy);
    });
}

void MainDialog::StartOperation(int kind) {
    m_hostInput->SetFocus();
    // Selecting all of the host text lets the next typing replace it.
    m_hostInput->SetSelection(0, m_hostInput->GetLastPosition());

    // Lookup is disabled for as long as an operation runs; both completion updates enable it
    // again.
    m_stopButton->Enable();
    m_lookupButton->Disable();
    m_pingButton->Disable();
    m_traceButton->Disable();
    m_clearButton->Disable();

    // The worker deletes itself when done, so m_thread serves only as a handle until the
    // completion update clears it.
    auto* thread = new OperationThread(m_threads);
    m_thread = thread;
    m_threadStarted = false;
    thread->SetKind(kind);
    thread->SetOwner(this);
    if (kind == kLookup) {
        // The text is read here on the GUI thread, and the worker gets only its copy.
        thread->SetLookupText(m_hostInput->GetLineText(0));
    }
    // Registered before Create and Run, so a Stop or the destructor can find it. The ticket
    // separates this worker from a later one that might be allocated at the same address.
    m_threadTicket = m_threads->AddWorker(thread);
    // When Create fails the thread has never run, so it is deleted here and m_threadStarted stays
    // false.
    if (thread->Create() != wxTHREAD_NO_ERROR) {
        delete thread;
        return;
    }
    if (thread->Run() != wxTHREAD_NO_ERROR) {
        // A created but never started thread ends and deletes itself once cancelled.
        thread->Delete();
        return;
    }
    // Only now does WorkerAlive report true for this handle.
    m_threadStarted = true;
}

void MainDialog::ResetResults() {
    m_hostNameField->Clear();
    m_ipAddressField->Clear();
    m_resultsArea->Clear();
}

bool MainDialog::WorkerAlive() const { return m_thread != nullptr && m_threadStarted; }

void MainDialog::FinishPingOrTrace() {
    m_stopButton->Disable();
    m_lookupButton->Enable();
    m_pingButton->Enable();
    m_traceButton->Enable();
    m_clearButton->Enable();
    // Clearing the handle lets OnLookup and OnStop see that no worker runs.
    m_thread = nullptr;
}

void MainDialog::FinishLookup(bool found) {
    m_hostInput->SetFocus();
    m_stopButton->Disable();
    m_lookupButton->Enable();
    m_clearButton->Enable();
    // When nothing was found, the fields stay empty as OnLookup left them, and Ping and Trace stay
    // disabled.
    if (found) {
        m_pingButton->Enable();
        m_traceButton->Enable();
        m_hostNameField->SetValue(m_hostRecord->HostName());
        m_ipAddressField->SetValue(m_hostRecord->FirstAddressText());
    }
    m_thread = nullptr;
}

void MainDialog::OnLookup(wxCommandEvent&) {
    // Enter in the host field reaches here even while the Lookup button is disabled, so a running
    // worker makes this a no-op. A handle left by a worker that never started is dropped.
    if (m_thread != nullptr) {
        if (WorkerAlive()) {
            return;
        }
        m_thread = nullptr;
    }
    ResetResults();
    StartOperation(kLookup);
}

void MainDialog::OnPing(wxCommandEvent&) {
    // Unlike Lookup, Ping and Trace keep the resolved name and address and clear only the results.
    m_resultsArea->Clear();
    StartOperation(kPing);
}

void MainDialog::OnTrace(wxCommandEvent&) {
    m_resultsArea->Clear();
    StartOperation(kTrace);
}

// Ping and Trace are disabled even though m_hostRecord is kept, so a new Lookup is needed before
// they run again.
void MainDialog::OnClear(wxCommandEvent&) {
    ResetResults();
    m_hostInput->Clear();
    m_traceButton->Disable();
    m_pingButton->Disable();
}

void MainDialog::OnStop(wxCommandEvent&) {
    m_hostInput->SetFocus();
    // A null handle means no operation is running, and the user is told so.
    if (m_thread == nullptr) {
        wxMessageBox("Error occurred", "Message", wxOK | wxCENTRE | wxICON_NONE);
    } else if (WorkerAlive()) {
        // The stopper does the waiting instead of the GUI thread. Its constructor counts it in the
        // registry, and its destructor, which also runs on the delete below, removes it again.
        auto* stopper = new StopperThread(m_threads);
        if (stopper->Create() != wxTHREAD_NO_ERROR) {
            delete stopper;
        } else {
            // Set after Create but before Run, so Entry sees the target and its ticket.
            stopper->SetTarget(m_thread, m_threadTicket);
            if (stopper->Run() != wxTHREAD_NO_ERROR) {
                stopper->Delete();
            }
        }
    }
    // Stop is disabled on every path; a completion update follows only when the worker actually
    // ends.
    m_stopButton->Disable();
}

void MainDialog::OnClose(wxCommandEvent&) { EndDialog(); }

void MainDialog::OnClose(wxCloseEvent&) { EndDialog(); }

void MainDialog::EndDialog() {
    // The application runs the dialog modally; when it is shown without a modal loop, closing only
    // hides it.
    if (IsModal()) {
        EndModal(wxID_CANCEL);
    } else {
        Hide();
    }
    // A close that came from no input event (an assistive technology's
    // action) would otherwise leave the modal loop waiting for the next event.
    wxWakeUpIdle();
}

void MainDialog::OnAbout(wxCommandEvent&) {
    // A fixed size for the About box, centred over the main dialog's current position and size.
    const wxSize size(340, 120);
    AboutDialog about(this, wxID_ANY, "About Kestrix",
                      AboutDialog::CentredPosition(GetPosition(), GetSize(), size), size,
                      // GTK shows the close box only when it is asked for by name.
                      wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    about.ShowModal();
}
