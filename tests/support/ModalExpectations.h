#ifndef KESTRIX_TESTS_SUPPORT_MODALEXPECTATIONS_H
#define KESTRIX_TESTS_SUPPORT_MODALEXPECTATIONS_H

#include <gtest/gtest.h>
#include <wx/msgdlg.h>

// Include this before anything else that includes wx/testing.h.
#define wxTEST_DIALOG_HOOK_CLASS GTestModalHook
#include <wx/testing.h>

// Dialog expectations that fail the test rather than raise a wx assertion,
// and never let an unexpected dialog wait for a click.
class GTestModalHook : public wxTestingModalHook {
public:
    GTestModalHook(const char* file, int line, const char* func)
        : wxTestingModalHook(file, line, func), m_file(file), m_line(line) {}

protected:
    int Enter(wxDialog* dialog) override {
        const int code = wxTestingModalHook::Enter(dialog);
        return code == wxID_NONE ? wxID_CANCEL : code;
    }

    void ReportFailure(const wxString& message) override {
        ADD_FAILURE_AT(m_file, m_line) << message.utf8_string();
    }

private:
    const char* m_file;
    int m_line;
};

// While it lives, any modal dialog fails the test and is answered at once.
class FailOnAnyDialog : public wxModalDialogHook {
public:
    FailOnAnyDialog() { Register(); }

protected:
    int Enter(wxDialog* dialog) override {
        ADD_FAILURE() << "unexpected dialog \"" << dialog->GetTitle().utf8_string() << "\"";
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

// A message box with exactly this text, caption and style, answered with OK.
class ExpectMessageBox : public wxExpectModalBase<wxMessageDialog, ExpectMessageBox> {
public:
    ExpectMessageBox(const wxString& message, const wxString& caption, long style)
        : m_message(message), m_caption(caption), m_style(style) {}

protected:
    int OnInvoked(wxMessageDialog* box) const override {
        EXPECT_EQ(box->GetMessage(), m_message);
        EXPECT_EQ(box->GetTitle(), m_caption);
        EXPECT_EQ(box->GetMessageDialogStyle(), m_style);
        return wxID_OK;
    }

    wxString GetDefaultDescription() const override { return "message box \"" + m_message + "\""; }

private:
    wxString m_message;
    wxString m_caption;
    long m_style;
};

#endif
